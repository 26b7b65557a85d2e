// One line of a streaming recogniser's output, read as a result: an interim
// (partial) result, a final one, or neither.  Two kinds of line:
//   - JSON, one object a line, in the common shapes:
//       {"partial": "the cat"} ... {"text": "the cat sat"}
//       {"type": "partial", "text": "the cat"} ... {"type": "final", ...}
//       {"is_final": false, "transcript": "the cat"}  (with -final_flag)
//     every key settable; a key that begins with "/" is a JSON pointer into
//     nested objects and lists ("/channel/alternatives/0/transcript").
//     A final result may carry its words' times, in a list of objects:
//       {"result": [{"word": "the", "start": 0.42, "end": 0.6, "conf": 0.9}, ...], "text": ...}
//       {"segments": [{"words": [{"word": " the", "start": 0.42, "end": 0.6, "probability": 0.9}]}], ...}
//     the list's pointer and the words' keys settable too; in the list's
//     pointer "*" on a list stands for each of its elements;
//   - plain text, one result a line, a final one marked by a prefix.
#ifndef HYPCONVERT_RESULT_LINE_H
#define HYPCONVERT_RESULT_LINE_H

#include <stddef.h>

#include <string>
#include <vector>

#include "pruned_json.h"

struct ResultKeys {
  std::string text = "text";                                 // the result's text
  std::string partial = "partial";                           // an interim result's text, when there is no type
  std::string type = "type";                                 // the result's kind ...
  std::string partialType = "partial", finalType = "final";  // ... and its two values
  std::string finalFlag;  // if set: a boolean, true for a final result, beside the text
  // A final result's words: the first of the lists that the result has,
  // and in each of its objects the first of the keys it has.
  std::vector<std::string> wordLists = {"result", "/segments/*/words"};
  std::vector<std::string> word = {"word"}, start = {"start"}, end = {"end"}, conf = {"conf", "probability"};
  std::string utteranceStart = "start";  // a number: where the utterance begins
};

enum class LineKind {
  kPartial,    // an interim result
  kFinal,      // the final result of an utterance
  kNoResult,   // well formed, but no result (a recogniser's other messages)
  kMalformed,  // not JSON, or not an object
  kBlank,      // nothing but blank space
};

// A word of a final result, as the result gives it: its text and times in
// the result's own unit.
struct TimedWord {
  std::string word;
  double start = 0, end = 0;
  bool hasConf = false;
  double conf = 0;
};

struct LineResult {
  LineResult(LineKind k = LineKind::kBlank, std::string t = std::string()) : kind(k), text(std::move(t)) {}
  LineKind kind;
  std::string text;           // of a result
  const char *why = nullptr;  // of a malformed line: "not UTF-8 text"
  // Of a final result: its timed words, those without usable times
  // counted, and the utterance's start when the result gives it.
  std::vector<TimedWord> words;
  long untimedWords = 0;
  bool hasStart = false;
  double start = 0;
};

// A JSON line (or text of lines).  Only what the keys reach is held: the
// paths of keyPaths(keys), made once for many lines.
std::vector<KeyPath> keyPaths(const ResultKeys &keys);
LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys, const std::vector<KeyPath> &paths);
LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys);
// The same from the whole document: the plain reading that readJsonLine
// must agree with.
LineResult readWholeJsonLine(const char *line, size_t length, const ResultKeys &keys);

// A plain line: final when it begins with finalMarker (which is removed),
// interim otherwise; every line is final when the marker is empty.
LineResult readPlainLine(const char *line, size_t length, const std::string &finalMarker);

#endif
