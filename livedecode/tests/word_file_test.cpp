// The CTM text of one utterance, and which words it leaves out.
#include "word_file.h"

#include <gtest/gtest.h>

namespace {

// Only whole tokens in angle or square brackets are fillers; a "(digits)" suffix is dropped from
// the spoken word unless nothing precedes it or the brackets hold a non-digit or nothing.
TEST(LivedecodeWordFile, FillersAndPronunciationNumbers) {
  const struct {
    const char *word;
    int filler;
    const char *spoken;
  } cases[] = {
      {"<s>", 1, "<s>"},         {"</s>", 1, "</s>"},         {"<sil>", 1, "<sil>"},
      {"[NOISE]", 1, "[NOISE]"}, {"[BREATH]", 1, "[BREATH]"}, {"ten", 0, "ten"},
      {"read(2)", 0, "read"},    {"read(12)", 0, "read"},     {"(2)", 0, "(2)"},
      {"a(b)", 0, "a(b)"},       {"x()", 0, "x()"},           {"<", 0, "<"},
      {"[x", 0, "[x"},           {"o'clock", 0, "o'clock"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isFiller(c.word), c.filler) << c.word;
    EXPECT_EQ(spokenWord(c.word), c.spoken) << c.word;
  }
}

TEST(LivedecodeWordFile, UtteranceTextOnExactFrames) {
  UtteranceWords words;
  words.utterance = 3;
  // 33199 samples are 207.49 frames of 160, so the start rounds to frame 207.
  words.startSample = 16000 * 2 + 160 * 7 + 79;  // 2.07 s and just under half a frame
  // End frames count inclusively, so frames 15 to 123 last 1.09 s; times are from the utterance
  // start, and confidences appear only once final, 1.5 as 1.000.
  words.words = {{"go", 0, 14, 0.9994}, {"forward", 15, 123, 0.25}, {"meters", 10000, 10009, 1.5}};
  EXPECT_EQ(ctmUtterance(1, words),
            ";; utterance 3 partial from 2.07\n"
            "1 A 0.00 0.15 go\n"
            "1 A 0.15 1.09 forward\n"
            "1 A 100.00 0.10 meters\n");
  words.final = 1;
  words.startSample += 1;  // half a frame or more rounds up
  EXPECT_EQ(ctmUtterance(3, words),
            ";; utterance 3 final from 2.08\n"
            "3 A 0.00 0.15 go 0.999\n"
            "3 A 0.15 1.09 forward 0.250\n"
            "3 A 100.00 0.10 meters 1.000\n");
  words.words.clear();
  EXPECT_EQ(ctmUtterance(1, words), ";; utterance 3 final from 2.08\n");
}

}  // namespace
