#include "word_file.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A word file that says a word lasts longer than a day is not about speech;
// the bound also keeps every frame number an int.
const double maxSeconds = 86400;

// The line cut into its fields at blanks and tabs.
std::vector<std::string> fieldsOf(const std::string &line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) at++;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') end++;
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

bool wholeNumber(const std::string &text, int *value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char *end = nullptr;
  errno = 0;
  long number = strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || number < 1 || number > 1000000000L) return false;
  *value = static_cast<int>(number);
  return true;
}

// A number of seconds (or a confidence): decimal, not negative, at most max.
bool seconds(const std::string &text, double max, double *value) {
  if (text.empty() || !(text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) return false;
  char *end = nullptr;
  double number = strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(number) || number < 0 || number > max) return false;
  *value = number;
  return true;
}

// ";; utterance N partial|final from S"; false for any other comment.
bool describe(const std::vector<std::string> &fields, WordUtterance &u) {
  int number = 0;
  double from = 0;
  if (fields.size() != 6 || fields[1] != "utterance" || fields[4] != "from") return false;
  if (!wholeNumber(fields[2], &number) || (fields[3] != "partial" && fields[3] != "final")) return false;
  if (!seconds(fields[5], 1e9, &from)) return false;
  u.described = true;
  u.streamUtterance = number;
  u.final = fields[3] == "final";
  u.from = from;
  return true;
}

std::string wordLine(const std::vector<std::string> &fields, int frameMs, int *utterance, Word &word) {
  double begin = 0, duration = 0;
  if (fields.size() < 5 || fields.size() > 6)
    return "not <utterance> <channel> <begin> <duration> <word> [<confidence>]";
  if (!wholeNumber(fields[0], utterance)) return "the utterance is not a whole number from 1";
  if (!seconds(fields[2], maxSeconds, &begin)) return "the begin time is not a number of seconds";
  if (!seconds(fields[3], maxSeconds, &duration)) return "the duration is not a number of seconds";
  if (fields.size() == 6 && !seconds(fields[5], 1, &word.confidence)) return "the confidence is not from 0 to 1";
  const double frame = frameMs / 1000.0;
  word.first = static_cast<int>(floor(begin / frame + 0.5));
  word.last = word.first + std::max(static_cast<int>(floor(duration / frame + 0.5)), 1) - 1;
  word.text = fields[4];
  return "";
}

}  // namespace

std::string parseWordFile(const std::string &text, int frameMs, std::vector<WordUtterance> &utterances) {
  utterances.clear();
  // A comment line describes the utterance whose words follow it; it waits
  // here until the first of them says which LNA utterance that is.
  WordUtterance pending;
  bool open = false;  // the last utterance of `utterances` takes the words that follow
  size_t at = 0;
  for (int number = 1; at < text.size(); number++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> fields = fieldsOf(text.substr(at, end - at));
    at = end + 1;
    if (fields.empty()) continue;
    if (fields[0].compare(0, 2, ";;") == 0) {
      WordUtterance described;
      if (fields[0] == ";;" && describe(fields, described)) {
        // an utterance described before without words goes beside the LNA
        // utterance after the last one named
        if (pending.described) {
          pending.lnaUtterance = utterances.empty() ? 1 : utterances.back().lnaUtterance + 1;
          utterances.push_back(pending);
        }
        pending = described;
        open = false;
      }
      continue;
    }
    Word word;
    int lnaUtterance = 0;
    std::string problem = wordLine(fields, frameMs, &lnaUtterance, word);
    if (!problem.empty()) {
      utterances.clear();
      return "line " + std::to_string(number) + ": " + problem;
    }
    // a word of another utterance with no comment line before it begins an
    // utterance of its own
    if (!open || utterances.back().lnaUtterance != lnaUtterance) {
      pending.lnaUtterance = lnaUtterance;
      utterances.push_back(pending);
      pending = WordUtterance();
      open = true;
    }
    utterances.back().words.push_back(word);
  }
  if (pending.described) {
    pending.lnaUtterance = utterances.empty() ? 1 : utterances.back().lnaUtterance + 1;
    utterances.push_back(pending);
  }
  return "";
}

const WordUtterance *wordsBeside(const std::vector<WordUtterance> &utterances, int lnaUtterance) {
  const WordUtterance *found = nullptr;
  for (const WordUtterance &u : utterances) {
    if (u.lnaUtterance == lnaUtterance) found = &u;
  }
  return found;
}

const Word *wordAtFrame(const WordUtterance &u, int f) {
  const Word *found = nullptr;
  for (const Word &w : u.words) {
    if (w.first <= f && f <= w.last) found = &w;
  }
  return found;
}
