// One line of a streaming recogniser's output, read as a result: an interim
// (partial) result, a final one, or neither.  Two kinds of line:
//   - JSON, one object a line, in the common shapes:
//       {"partial": "the cat"} ... {"text": "the cat sat"}
//       {"type": "partial", "text": "the cat"} ... {"type": "final", ...}
//       {"is_final": false, "transcript": "the cat"}  (with -final_flag)
//     every key settable; a key that begins with "/" is a JSON pointer into
//     nested objects and lists ("/channel/alternatives/0/transcript");
//   - plain text, one result a line, a final one marked by a prefix.
#ifndef HYPCONVERT_RESULT_LINE_H
#define HYPCONVERT_RESULT_LINE_H

#include <stddef.h>

#include <string>

struct ResultKeys {
  std::string text = "text";                                 // the result's text
  std::string partial = "partial";                           // an interim result's text, when there is no type
  std::string type = "type";                                 // the result's kind ...
  std::string partialType = "partial", finalType = "final";  // ... and its two values
  std::string finalFlag;  // if set: a boolean, true for a final result, beside the text
};

enum class LineKind {
  kPartial,    // an interim result
  kFinal,      // the final result of an utterance
  kNoResult,   // well formed, but no result (a recogniser's other messages)
  kMalformed,  // not JSON, or not an object
  kBlank,      // nothing but blank space
};

struct LineResult {
  LineKind kind;
  std::string text;  // of a result
};

// A JSON line.
LineResult readJsonLine(const char *line, size_t length, const ResultKeys &keys);

// A plain line: final when it begins with finalMarker (which is removed),
// interim otherwise; every line is final when the marker is empty.
LineResult readPlainLine(const char *line, size_t length, const std::string &finalMarker);

#endif
