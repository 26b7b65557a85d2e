// JSON's structure followed byte by byte, over as many lines as a text
// spans: which brackets are open, what may come next, whether a string is
// open.  It does not read values (the parser does that); it is what tells
// where an object spread over lines ends, that a line cannot go on with the
// text before it, and that a text nests deeper than any result does, before
// the parser spends memory on it.  It is never stricter than JSON: a text it
// refuses is not JSON, so refusing it loses no result.
#ifndef HYPCONVERT_JSON_SYNTAX_H
#define HYPCONVERT_JSON_SYNTAX_H

#include <stddef.h>

#include <string>

class JsonSyntax {
 public:
  // Deeper nesting is refused: results nest a few levels, and a bracket
  // costs the parser memory.
  static constexpr size_t kMaxDepth = 512;

  enum State {
    kOpen,     // a value has begun and not ended
    kDone,     // one whole value, blank space after it at most
    kInvalid,  // not JSON
    kTooDeep,  // nested deeper than kMaxDepth
  };

  // A new text: nothing read yet.
  void reset();
  // Reads the bytes of one line (without its newline); the state after it.
  // A line that ends inside a string is not JSON (a string holds no line
  // break); a finished state stays as it is whatever follows.
  State line(const char *bytes, size_t length);
  State state() const { return state_; }
  // Nothing but blank space read since reset().
  bool empty() const { return expect_ == kValue && stack_.empty() && state_ == kOpen; }

 private:
  enum Expect { kValue, kValueOrClose, kKey, kKeyOrClose, kColon, kCommaOrClose, kNothing };
  void byte(unsigned char c);
  void valueEnded();
  void fail(State s) { state_ = s; }

  std::string stack_;  // '{' and '[' of the open containers
  Expect expect_ = kValue;
  State state_ = kOpen;
  bool inString_ = false, escaped_ = false, keyString_ = false, inBare_ = false;
  bool atStart_ = true;  // before the first byte, where a byte-order mark may stand
  size_t bomBytes_ = 0;
};

#endif
