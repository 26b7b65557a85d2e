// Writes a long, realistic decoder text stream for benchmarking hypdisplay:
// the header, then utterances of 5 to 45 words, each an utterance-start line
// followed by updates every few frames.
//
//   hypstream_gen LINES [SEED [PROFILE]]
//
// PROFILE "bench" (the default): like a decoder whose updates are thinned
// out, most updates repeat or extend the hypothesis, many revise its last one
// or two words, and some shrink it; hypotheses grow long enough to wrap at 78
// columns.
// PROFILE "recogniser": an update every frame, as a live recogniser sends
// them: about 85% restate the hypothesis, and of the rest about three in four
// revise a word already shown (one of the last four, sometimes adding a word
// too) rather than only adding one.
// PROFILE "long": one utterance whose one update is a single line of about
// LINES bytes of words, then the same line with its last word revised.
// PROFILE "mixed": as "bench", but one word in eight of its vocabulary is
// UTF-8, holds a control or C1 byte or bytes that are not UTF-8, or is wider
// than a terminal; words are sometimes separated by a tab or two blanks, and
// lines sometimes end in CRLF.
//
// LINES is the number of lines after the header (utterance starts included).
// A summary goes to standard error: lines, utterances, the number of lines
// that change the display (utterance starts and updates that differ from the
// previous hypothesis), the number of updates that revise a word already
// shown, and a lower bound of the bytes that any display must write: for
// each change the words from the first changed one on, each with a blank,
// and a column for each column that the hypothesis lost; for each utterance
// its label and a newline.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

// Words of the "mixed" profile beside the vocabulary: UTF-8 (accented, wide,
// combining), control and C1 bytes, bytes that are not UTF-8, and a word
// wider than a terminal.
const char *const kMixed[] = {
    "CAF\xc3\x89",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
    "e\xcc\x81t\xc3\xa9",
    "A\x1b[2JB",
    "\xc2\x9b"
    "31m",
    "\xff\xfeX",
    "SUPERCALIFRAGILISTICEXPIALIDOCIOUS-PNEUMONOULTRAMICROSCOPICSILICOVOLCANOCONIOSIS-ANTIDISESTABLISHMENTARIANISM",
};
constexpr unsigned kMixedWords = sizeof kMixed / sizeof kMixed[0];

// The words drawn from: the vocabulary, and in the "mixed" profile kMixed
// after it.
unsigned words = kWords;

const char *wordText(unsigned word) {
  return word < kWords ? kVocabulary[word] : kMixed[(word - kWords) % kMixedWords];
}

// In the "mixed" profile, separators and line endings vary too.
bool mixed = false;

unsigned long long state;
unsigned next(unsigned n) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>((state >> 33) % n);
}

// The bytes of the words from index from on, each with a blank before it.
size_t suffixBytes(const std::vector<unsigned> &words, size_t from) {
  size_t bytes = 0;
  for (size_t i = from; i < words.size(); i++) bytes += 1 + strlen(wordText(words[i]));
  return bytes;
}

struct Summary {
  long lines = 0, utterances = 0, changing = 0, revising = 0;
  size_t lowerBound = 1;  // the final newline
};

// Counts an update from before to after.
void countUpdate(Summary *summary, const std::vector<unsigned> &before, const std::vector<unsigned> &after) {
  size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) first++;
  if (first == before.size() && first == after.size()) return;
  summary->changing++;
  if (first < before.size()) summary->revising++;
  const size_t lost = suffixBytes(before, first), added = suffixBytes(after, first);
  summary->lowerBound += added + (lost > added ? lost - added : 0);
}

void startUtterance(Summary *summary, std::string *out) {
  *out += "0\n";
  summary->lines++;
  summary->utterances++;
  summary->changing++;
  summary->lowerBound += std::to_string(summary->utterances).size() + (summary->utterances > 1);
}

void writeUpdate(std::string *out, long frame, const std::vector<unsigned> &hypothesis) {
  *out += std::to_string(frame);
  for (unsigned word : hypothesis) {
    *out += !mixed ? " " : next(6) == 0 ? "\t" : next(6) == 0 ? "  " : " ";
    *out += wordText(word);
  }
  *out += mixed && next(10) == 0 ? "\r\n" : "\n";
}

// One update of the "bench" profile; returns whether the utterance ends.
bool benchUpdate(std::vector<unsigned> *hypothesis, unsigned target) {
  const unsigned action = next(100);
  if (action < 30) {
    // the decoder restates its hypothesis
  } else if (action < 65 && hypothesis->size() < target) {
    hypothesis->push_back(next(words));
  } else if (action < 88 && !hypothesis->empty()) {
    const size_t revise = hypothesis->size() > 1 && next(3) == 0 ? 2 : 1;
    for (size_t i = hypothesis->size() - revise; i < hypothesis->size(); i++) {
      // Always a different word: the old one plus 1 to words - 1 places.
      (*hypothesis)[i] = ((*hypothesis)[i] + 1 + next(words - 1)) % words;
    }
  } else if (hypothesis->size() > 3) {
    hypothesis->resize(hypothesis->size() - 1 - next(2));
  }
  // The utterance ends some time after its hypothesis reached its length.
  return hypothesis->size() >= target && next(6) == 0;
}

// One update of the "recogniser" profile; returns whether the utterance ends.
bool recogniserUpdate(std::vector<unsigned> *hypothesis, unsigned target) {
  if (next(100) < 85) return hypothesis->size() >= target && next(40) == 0;  // restated
  if (hypothesis->empty() || (hypothesis->size() < target && next(4) == 0)) {
    hypothesis->push_back(next(kWords));
    return false;
  }
  const size_t reach = hypothesis->size() < 4 ? hypothesis->size() : 4;
  const size_t at = hypothesis->size() - 1 - next(static_cast<unsigned>(reach));
  (*hypothesis)[at] = ((*hypothesis)[at] + 1 + next(kWords - 1)) % kWords;
  if (hypothesis->size() < target && next(10) < 3) hypothesis->push_back(next(kWords));
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LINES [SEED [bench|recogniser|long|mixed]]\n", argv[0]);
    return 2;
  }
  const long lines = atol(argv[1]);
  state = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;
  const std::string profile = argc > 3 ? argv[3] : "bench";
  std::string out = "vantro version 2.7.1\n";
  Summary summary;
  std::vector<unsigned> hypothesis;  // indices into kVocabulary
  if (profile == "long") {
    startUtterance(&summary, &out);
    std::string line = "1";
    while (static_cast<long>(line.size()) < lines) {
      hypothesis.push_back(next(kWords));
      line += ' ';
      line += kVocabulary[hypothesis.back()];
    }
    std::vector<unsigned> before;
    countUpdate(&summary, before, hypothesis);
    writeUpdate(&out, 1, hypothesis);
    before = hypothesis;
    hypothesis.back() = (hypothesis.back() + 1) % kWords;
    countUpdate(&summary, before, hypothesis);
    writeUpdate(&out, 2, hypothesis);
    summary.lines += 2;
  } else if (profile == "bench" || profile == "recogniser" || profile == "mixed") {
    if (profile == "mixed") {
      mixed = true;
      words = kWords + kWords / 7;  // about one word in eight from kMixed
    }
    long frame = 0;
    unsigned target = 0;
    bool startNext = true;
    while (summary.lines < lines) {
      if (startNext) {
        startUtterance(&summary, &out);
        hypothesis.clear();
        frame = 0;
        target = 5 + next(41);
        startNext = false;
        continue;
      }
      const std::vector<unsigned> before = hypothesis;
      if (profile != "recogniser") {
        frame += 1 + next(8);
        startNext = benchUpdate(&hypothesis, target);
      } else {
        frame += 1;
        startNext = recogniserUpdate(&hypothesis, target);
      }
      countUpdate(&summary, before, hypothesis);
      writeUpdate(&out, frame, hypothesis);
      summary.lines++;
      if (out.size() > (1 << 16)) {
        fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
  } else {
    fprintf(stderr, "unknown profile %s\n", profile.c_str());
    return 2;
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fprintf(stderr, "lines %ld utterances %ld changing %ld revising %ld lowerbound %zu\n", summary.lines,
          summary.utterances, summary.changing, summary.revising, summary.lowerBound);
  return 0;
}
