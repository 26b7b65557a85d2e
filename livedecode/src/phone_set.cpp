/*
 * Looks a dictionary word up by linear string comparison in the fixed list of 40 phone names,
 * whose order gives each phone's byte index.
 */
#include "phone_set.h"

#include <string.h>

const char *const kPhoneNames[kPhoneCount] = {"AA",  "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                              "EH",  "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                              "L",   "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                              "SIL", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

int phoneIndex(const char *word) {
  // The three markers are renamed before the search, so they get SIL's index, 30, rather than -1.
  if (strcmp(word, "<s>") == 0 || strcmp(word, "</s>") == 0 || strcmp(word, "<sil>") == 0) word = "SIL";
  for (int i = 0; i < kPhoneCount; i++)
    if (strcmp(word, kPhoneNames[i]) == 0) return i;
  return -1;
}
