// Writes a long, realistic decoder text stream for benchmarking hypdisplay:
// the header, then utterances of 5 to 45 words, each an utterance-start line
// followed by updates every few frames.  Like a real decoder's, most updates
// repeat or extend the hypothesis, many revise its last one or two words, and
// some shrink it; hypotheses grow long enough to wrap at 78 columns.
//
//   hypstream_gen LINES [SEED]
//
// LINES is the number of lines after the header (utterance starts included).
// A summary goes to standard error: lines, utterances, and the number of lines
// that change the display (utterance starts and updates that differ from the
// previous hypothesis).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const char *const kVocabulary[] = {
    "THE",      "OF",         "AND",        "TO",         "A",       "IN",       "IS",       "IT",          "YOU",
    "THAT",     "HE",         "WAS",        "FOR",        "ON",      "ARE",      "WITH",     "AS",          "I",
    "HIS",      "THEY",       "BE",         "AT",         "ONE",     "HAVE",     "THIS",     "FROM",        "OR",
    "HAD",      "BY",         "HOT",        "WORD",       "BUT",     "WHAT",     "SOME",     "WE",          "CAN",
    "OUT",      "OTHER",      "WERE",       "ALL",        "THERE",   "WHEN",     "UP",       "USE",         "YOUR",
    "HOW",      "SAID",       "AN",         "EACH",       "SHE",     "WHICH",    "DO",       "THEIR",       "TIME",
    "IF",       "WILL",       "WAY",        "ABOUT",      "MANY",    "THEN",     "THEM",     "WRITE",       "WOULD",
    "LIKE",     "SO",         "THESE",      "HER",        "LONG",    "MAKE",     "THING",    "SEE",         "HIM",
    "TWO",      "HAS",        "LOOK",       "MORE",       "DAY",     "COULD",    "GO",       "COME",        "DID",
    "NUMBER",   "SOUND",      "NO",         "MOST",       "PEOPLE",  "MY",       "OVER",     "KNOW",        "WATER",
    "THAN",     "CALL",       "FIRST",      "WHO",        "MAY",     "DOWN",     "SIDE",     "BEEN",        "NOW",
    "FIND",     "WEATHER",    "TOMORROW",   "MORNING",    "EVENING", "HELSINKI", "STATION",  "RAILWAY",     "MINUTES",
    "PAST",     "QUARTER",    "SEVEN",      "EIGHT",      "ELEVEN",  "TWELVE",   "HUNDRED",  "THOUSAND",    "COMPUTER",
    "SPEECH",   "RECOGNISE",  "SENTENCE",   "LANGUAGE",   "MODEL",   "DECODER",  "ACOUSTIC", "PHONEME",     "PROBABLY",
    "RESEARCH", "UNIVERSITY", "LABORATORY", "EXPERIMENT", "RESULTS", "ACCURACY", "SYSTEM",   "NETWORK",     "TRAINING",
    "SIGNAL",   "FREQUENCY",  "SPECTRUM",   "CHANNEL",    "NOISE",   "CLEAN",    "QUIET",    "LOUD",        "VOICE",
    "NORTHERN", "SOUTHERN",   "WESTERN",    "EASTERN",    "COAST",   "RAIN",     "SNOW",     "SUNSHINE",    "CLOUDY",
    "WIND",     "STRONG",     "LIGHT",      "DEGREES",    "BELOW",   "ABOVE",    "ZERO",     "TEMPERATURE", "FORECAST",
};
constexpr unsigned kWords = sizeof kVocabulary / sizeof kVocabulary[0];

unsigned long long state;
unsigned next(unsigned n) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>((state >> 33) % n);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LINES [SEED]\n", argv[0]);
    return 2;
  }
  const long lines = atol(argv[1]);
  state = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;
  std::string out = "vantro version 2.7.1\n";
  std::vector<unsigned> hypothesis;  // indices into kVocabulary
  long written = 0, utterances = 0, changing = 0;
  long frame = 0;
  unsigned target = 0;
  bool startNext = true;
  while (written < lines) {
    if (startNext) {
      out += "0\n";
      written++;
      utterances++;
      changing++;
      hypothesis.clear();
      frame = 0;
      target = 5 + next(41);
      startNext = false;
    } else {
      frame += 1 + next(8);
      const unsigned action = next(100);
      bool changed = true;
      if (action < 30) {
        changed = false;  // the decoder restates its hypothesis
      } else if (action < 65 && hypothesis.size() < target) {
        hypothesis.push_back(next(kWords));
      } else if (action < 88 && !hypothesis.empty()) {
        const size_t revise = hypothesis.size() > 1 && next(3) == 0 ? 2 : 1;
        for (size_t i = hypothesis.size() - revise; i < hypothesis.size(); i++) {
          // Always a different word: the old one plus 1 to kWords - 1 places.
          hypothesis[i] = (hypothesis[i] + 1 + next(kWords - 1)) % kWords;
        }
      } else if (hypothesis.size() > 3) {
        hypothesis.resize(hypothesis.size() - 1 - next(2));
      } else {
        changed = false;
      }
      if (changed) changing++;
      out += std::to_string(frame);
      for (unsigned word : hypothesis) {
        out += ' ';
        out += kVocabulary[word];
      }
      out += '\n';
      written++;
      // The utterance ends some time after its hypothesis reached its length.
      if (hypothesis.size() >= target && next(6) == 0) startNext = true;
    }
    if (out.size() > (1 << 16)) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fprintf(stderr, "lines %ld utterances %ld changing %ld\n", written, utterances, changing);
  return 0;
}
