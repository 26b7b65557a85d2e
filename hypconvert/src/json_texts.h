// The JSON texts of a stream of lines.  Most recognisers print a result a
// line, but some spread one over several: Vosk prints its results indented,
//   {
//     "partial" : "one zero"
//   }
// and so does anything that prints Python's json.dumps(result, indent=2).
// A line that begins a text with "{" and leaves a bracket open goes on
// over the lines that follow, until its brackets close; every other line is
// a text of its own.  A line that begins with "{" while a text is open
// begins a new one: the open text was cut short (a recogniser that died in
// the middle of a line), and so is one still open at the end of the input.
#ifndef HYPCONVERT_JSON_TEXTS_H
#define HYPCONVERT_JSON_TEXTS_H

#include <stddef.h>

#include <string>
#include <vector>

struct JsonText {
  std::string text;    // its lines, joined by newlines
  long firstLine = 0;  // the number of its first line in the input, from 1
  long lines = 0;      // how many lines it spans
  bool cut = false;    // its brackets never closed
};

class JsonTexts {
 public:
  // The longest text gathered: an open text that grows past it is cut
  // there, so that a bracket left open never holds the rest of the input.
  static constexpr size_t kMaxText = 16u << 20;

  // Takes the next line of the input (without its newline) and appends to
  // *done the texts that it completes: none while a text stays open, else
  // the text it ends, or one cut short and the line's own.
  void add(const char *line, size_t length, std::vector<JsonText> *done);
  // The end of the input: a text still open is cut short.
  void finish(std::vector<JsonText> *done);

 private:
  // Follows the brackets over the bytes, outside strings.
  void scan(const char *bytes, size_t length);
  void begin(const char *line, size_t length, std::vector<JsonText> *done);
  void end(bool cut, std::vector<JsonText> *done);

  JsonText open_;  // the text being gathered, when open_.lines > 0
  long lineNumber_ = 0;
  long depth_ = 0;
  bool inString_ = false, escaped_ = false;
};

#endif
