// The JSON texts of a stream of lines.  Most recognisers print a result a
// line, but some spread one over several, whatever their indentation:
//   {                          {
//     "partial" : "one zero"   "result": [
//   }                          {
//                              "word": "one",
//                              ...
// (Vosk; Python's json.dumps(result, indent=0) and Go's MarshalIndent with
// no indent put nested objects at the start of a line too).  A line whose
// first byte past blank space is "{" begins a text; while its brackets stay
// open (outside strings) the lines that follow go on with it, until they
// close.  Every other line is a text of its own.
//
// A text is cut short, and the lines after it read afresh, where a line
// cannot go on with it: a line that is not JSON there (a recogniser that
// died in the middle of a line and started again) ends the text, and a
// line that begins with "{" begins the next; a line that ends inside a
// string is the text's last.  A text still open at the end of the input is
// cut short too, and so is one that grows past kMaxText or nests deeper
// than JsonSyntax::kMaxDepth, so that neither a bracket left open nor a
// hostile line holds the rest of the input or the memory.
#ifndef HYPCONVERT_JSON_TEXTS_H
#define HYPCONVERT_JSON_TEXTS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "json_syntax.h"

// Why a text is not read as JSON.
enum class TextProblem {
  kNone,         // to be read
  kNotJson,      // its bytes cannot be JSON
  kCut,          // its brackets never closed
  kTooDeep,      // nested deeper than JsonSyntax::kMaxDepth
  kTooLong,      // longer than JsonTexts::kMaxText (a line or the whole text)
  kOutOfMemory,  // could not be held
};

// What a problem is, in a message: "an object cut short".
const char *textProblemText(TextProblem problem);

struct JsonText {
  std::string text;    // its lines, joined by newlines (empty when too long)
  long firstLine = 0;  // the number of its first line in the input, from 1
  long lines = 0;      // how many lines it spans
  TextProblem problem = TextProblem::kNone;
};

class JsonTexts {
 public:
  // The longest text gathered, and the longest line read.
  static constexpr size_t kMaxText = 16u << 20;

  // Takes the next line of the input (without its newline) and appends to
  // *done the texts that it completes: none while a text stays open, else
  // the text it ends, or one cut short and the line's own.  A line that
  // was too long to hold is passed as tooLong (its bytes are not needed).
  void add(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done);
  // The end of the input: a text still open is cut short.
  void finish(std::vector<JsonText> *done);

 private:
  void begin(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done);
  void goOn(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done);
  void end(TextProblem problem, std::vector<JsonText> *done);

  JsonText open_;  // the text being gathered, when open_.lines > 0
  JsonSyntax syntax_;
  long lineNumber_ = 0;
};

#endif
