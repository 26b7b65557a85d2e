// Writes the sample data that the demo shows, into the folder given as the
// one argument:
//
//   phones.txt          the 54 phone names, one a line: row i of the plot,
//                       byte i of every LNA frame
//   weather.lna         an LNA file of two utterances of the weather forecast
//                       below, frame by frame: each phone of the words lasts
//                       several frames, its byte is low (probable) while it is
//                       spoken, phones that sound alike get middling bytes,
//                       the phone before or after takes over at the edges, and
//                       every other phone is improbable; the last frame of
//                       each utterance carries the end-of-utterance flag
//   decoder-stream.txt  the decoder's text stream for the whole forecast: a
//                       header, then for each utterance a "0" line and one
//                       update every 7 frames, the hypothesis growing word by
//                       word, sometimes repeated unchanged, and revised where
//                       the decoder first heard something else
//
// The output depends on nothing but this file (a fixed pseudo-random sequence,
// integer arithmetic only), so the files under examples/ are exactly what it
// writes; a test checks that they still are.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Phones in the order of the list; each group is a set of phones that sound
// alike and so share some probability when one of them is spoken.
const char *const kPhoneGroups[][6] = {
    {"sil", "sp"},
    {"iy", "ih", "ix", "y"},
    {"eh", "ae", "ey", "ay"},
    {"aa", "ao", "aw", "ah"},
    {"ax", "axr", "er", "uh"},
    {"ow", "oy", "uw", "ux"},
    {"b", "d", "g", "dx"},
    {"p", "t", "k"},
    {"bcl", "dcl", "gcl", "kcl"},
    {"f", "th", "hh"},
    {"v", "dh"},
    {"s", "z", "sh", "zh"},
    {"ch", "jh"},
    {"m", "n", "ng", "nx", "em", "en"},
    {"l", "el", "r", "w"},
};

// The order of the names in the list (the order the viewer's installed list
// has too, so that the sample file shows right without -ortho_file).
const char *const kPhoneOrder[] = {
    "sil", "sp", "aa", "ae", "ah", "ao", "aw", "ax", "axr", "ay", "b", "ch", "d", "dh", "dx",  "eh",  "el",  "em",
    "en",  "er", "ey", "f",  "g",  "hh", "ih", "ix", "iy",  "jh", "k", "l",  "m", "n",  "ng",  "nx",  "ow",  "oy",
    "p",   "r",  "s",  "sh", "t",  "th", "uh", "uw", "ux",  "v",  "w", "y",  "z", "zh", "bcl", "dcl", "gcl", "kcl",
};
constexpr int kNumPhones = sizeof kPhoneOrder / sizeof kPhoneOrder[0];
static_assert(kNumPhones == 54, "the viewer's default number of phones");

// How each word of the two utterances in the LNA file is spoken.
const char *const kLexicon[][2] = {
    {"GOOD", "gcl g uh dcl d"},
    {"MORNING", "m ao r n ih ng"},
    {"AND", "ae n dcl d"},
    {"WELCOME", "w eh l kcl k ax m"},
    {"TO", "t uw"},
    {"THE", "dh ax"},
    {"WEATHER", "w eh dh axr"},
    {"FORECAST", "f ao r kcl k ae s t"},
    {"THAT", "dh ae t"},
    {"WAS", "w ah z"},
    {"ALL", "ao l"},
    {"FOR", "f ao r"},
    {"NOW", "n aw"},
    {"THANK", "th ae ng kcl k"},
    {"YOU", "y uw"},
};

// The forecast as the decoder hears it.  Each step is one update line:
//   +WORD      the hypothesis grows by a word
//   =          the same hypothesis again
//   ~K WORDS   the last K words are replaced by WORDS
//   @I WORD    word I (counting from 1) is replaced
const char *const kUtterances[][32] = {
    {"+GOOD", "+MORNING", "=", "+AND", "+WELCOME", "+TO", "+THE", "+WHETHER", "~1 WEATHER", "+FOR", "~1 FORECAST", "="},
    {"+TO",   "~1 TODAY", "+IT",       "+WILL",  "+BE",    "+MOSTLY", "+SUNNY", "+IN",    "+THE",        "+SOUTH",
     "+BUT",  "+CLOUD",   "~1 CLOUDY", "+AND",   "+WINDY", "+ALONG",  "+THE",   "+NORTH", "~1 NORTHERN", "+COAST",
     "+WITH", "+SOME",    "+RAIN",     "+LATER", "+IN",    "+THE",    "+DAY",   "="},
    {"+TEMPERATURE", "~1 TEMPERATURES", "+WILL", "+REACH", "+TWENTY", "+TO", "~1 TWO", "+DEGREES", "+IN", "+HELL",
     "~1 HELSINKI", "="},
    {"+AND", "+THAT", "+IS", "+ALL", "+FOR", "+NOW", "=", "@3 WAS", "+THANK", "+YOU", "="},
    {"+I", "+SCREAM", "+FOR", "~3 ICE CREAM", "+FOR", "+EVERYONE", "="},
};
constexpr int kNumUtterances = sizeof kUtterances / sizeof kUtterances[0];
const int kFramesPerUpdate = 7;

// The utterances of the forecast whose sound the LNA file holds (indices
// into kUtterances): the first, and the closing words.
const int kLnaUtterances[] = {0, 3};

[[noreturn]] void fail(const char *what, const std::string &path) {
  fprintf(stderr, "generate: %s %s: %s\n", what, path.c_str(), strerror(errno));
  exit(1);
}

void writeFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create", path);
  if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) fail("cannot write", path);
}

std::vector<std::string> splitWords(const char *text) {
  std::vector<std::string> words;
  std::string word;
  for (const char *c = text;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') return words;
    } else {
      word += *c;
    }
  }
}

// ---- decoder stream ----

// Applies the steps of one utterance; returns every hypothesis in turn.
std::vector<std::vector<std::string>> hypotheses(const char *const *steps) {
  std::vector<std::vector<std::string>> result;
  std::vector<std::string> words;
  for (int s = 0; s < 32 && steps[s] != nullptr; ++s) {
    const char *step = steps[s];
    if (step[0] == '+') {
      words.push_back(step + 1);
    } else if (step[0] == '~') {
      char *rest = nullptr;
      unsigned long k = strtoul(step + 1, &rest, 10);
      words.resize(words.size() - k);
      for (const std::string &w : splitWords(rest)) words.push_back(w);
    } else if (step[0] == '@') {
      char *rest = nullptr;
      unsigned long i = strtoul(step + 1, &rest, 10);
      words[i - 1] = splitWords(rest)[0];
    }  // '=': unchanged
    result.push_back(words);
  }
  return result;
}

std::string decoderStream() {
  std::string out = "vantro version 2.7.1\n";
  for (int u = 0; u < kNumUtterances; ++u) {
    out += "0\n";
    int frame = 0;
    for (const std::vector<std::string> &words : hypotheses(kUtterances[u])) {
      frame += kFramesPerUpdate;
      out += std::to_string(frame);
      for (const std::string &w : words) out += " " + w;
      out += "\n";
    }
  }
  return out;
}

// ---- phone list ----

std::string phoneList() {
  std::string out;
  for (const char *name : kPhoneOrder) out += std::string(name) + "\n";
  return out;
}

int phoneIndex(const std::string &name) {
  for (int i = 0; i < kNumPhones; ++i)
    if (name == kPhoneOrder[i]) return i;
  fprintf(stderr, "generate: unknown phone %s\n", name.c_str());
  exit(1);
}

// The phones that sound like phone p (its group, p itself excluded).
std::vector<int> alike(int p) {
  for (const auto &group : kPhoneGroups) {
    std::vector<int> members;
    bool found = false;
    for (const char *name : group) {
      if (name == nullptr) break;
      int i = phoneIndex(name);
      if (i == p)
        found = true;
      else
        members.push_back(i);
    }
    if (found) return members;
  }
  return {};
}

// ---- LNA file ----

unsigned long long randomState = 20240612;
int randomBelow(int n) {
  randomState = randomState * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<int>((randomState >> 33) % static_cast<unsigned long long>(n));
}

struct Segment {
  int phone;
  int frames;
};

// How long a phone lasts, in frames of 10 ms: silence longest, vowels
// longer than consonants, closures shortest.
int duration(const std::string &name) {
  if (name == "sil") return 14 + randomBelow(8);
  if (name == "sp") return 4 + randomBelow(3);
  if (name.size() == 3 && name.compare(1, 2, "cl") == 0) return 3 + randomBelow(3);
  if (strchr("aeiou", name[0]) != nullptr) return 8 + randomBelow(7);
  return 4 + randomBelow(5);
}

std::vector<Segment> segments(const std::vector<std::string> &words) {
  std::vector<std::string> names = {"sil"};
  for (size_t w = 0; w < words.size(); ++w) {
    const char *pronunciation = nullptr;
    for (const auto &entry : kLexicon)
      if (words[w] == entry[0]) pronunciation = entry[1];
    if (pronunciation == nullptr) {
      fprintf(stderr, "generate: no pronunciation for %s\n", words[w].c_str());
      exit(1);
    }
    for (const std::string &phone : splitWords(pronunciation)) names.push_back(phone);
    if (w == 1 || w == 5) names.push_back("sp");  // a short pause after a phrase
  }
  names.push_back("sil");
  std::vector<Segment> result;
  for (const std::string &name : names) result.push_back({phoneIndex(name), duration(name)});
  return result;
}

// The probability bytes of one frame: byte b stands for exp(-(b + 0.5) / 24),
// so 0 is certain, each 24 is e times less likely, 255 is never.
std::string frame(const std::vector<Segment> &utterance, size_t s, int j) {
  const Segment &seg = utterance[s];
  unsigned char bytes[kNumPhones];
  // Everything else is improbable; about one phone in five is off the scale.
  for (int p = 0; p < kNumPhones; ++p) bytes[p] = static_cast<unsigned char>(std::min(255, 140 + randomBelow(140)));
  // Phones that sound alike: one of them a clear second, the rest behind.
  std::vector<int> similar = alike(seg.phone);
  for (size_t k = 0; k < similar.size(); ++k)
    bytes[similar[k]] =
        static_cast<unsigned char>(k == s % similar.size() ? 34 + randomBelow(14) : 52 + randomBelow(28));
  // Near an edge the phone is less sure, and its neighbour on that side is
  // almost as likely.
  int edge = std::min(j, seg.frames - 1 - j);
  int unsure = edge == 0 ? 12 : edge == 1 ? 6 : 0;
  bytes[seg.phone] = static_cast<unsigned char>(3 + randomBelow(6) + unsure);
  size_t neighbour = j < seg.frames / 2 ? s - 1 : s + 1;
  if (edge <= 1 && neighbour < utterance.size() && utterance[neighbour].phone != seg.phone)
    bytes[utterance[neighbour].phone] = static_cast<unsigned char>((edge == 0 ? 28 : 44) + randomBelow(10));
  return std::string(reinterpret_cast<const char *>(bytes), kNumPhones);
}

std::string lnaFile() {
  std::string out;
  for (int u : kLnaUtterances) {
    std::vector<std::string> words = hypotheses(kUtterances[u]).back();
    std::vector<Segment> utterance = segments(words);
    for (size_t s = 0; s < utterance.size(); ++s) {
      for (int j = 0; j < utterance[s].frames; ++j) {
        bool last = s + 1 == utterance.size() && j + 1 == utterance[s].frames;
        out += static_cast<char>(last ? 0x80 : 0x00);  // end-of-utterance flag
        out += frame(utterance, s, j);
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  writeFile(folder + "/phones.txt", phoneList());
  writeFile(folder + "/weather.lna", lnaFile());
  writeFile(folder + "/decoder-stream.txt", decoderStream());
  return 0;
}
