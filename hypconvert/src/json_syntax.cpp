/*
 * Follows JSON structure one byte at a time across the lines of a text. byte moves a small state
 * machine: a stack of open brackets, what may come next, and flags for open strings, escapes and
 * bare tokens. line feeds a line to it and then settles what the line's end means. reset must come
 * before each new text.
 */
#include "json_syntax.h"

namespace {

// The bytes of a number or of true, false and null, and more: their
// spelling is the parser's to check.
bool bare(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
}

bool blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

}  // namespace

void JsonSyntax::reset() {
  stack_.clear();
  expect_ = kValue;
  state_ = kOpen;
  inString_ = escaped_ = keyString_ = inBare_ = false;
  atStart_ = true;
  bomBytes_ = 0;
}

void JsonSyntax::valueEnded() {
  expect_ = stack_.empty() ? kNothing : kCommaOrClose;
  if (stack_.empty()) state_ = kDone;
}

// A partial byte-order mark followed by anything else fails; for example EF BB then '{' gives
// kInvalid.
void JsonSyntax::byte(unsigned char c) {
  // The parser skips a byte-order mark before the text, and so does this.
  if (atStart_) {
    if (c == kBom[bomBytes_]) {
      if (++bomBytes_ == sizeof kBom) atStart_ = false;
      return;
    }
    if (bomBytes_ > 0) return fail(kInvalid);
    atStart_ = false;
  }
  if (inString_) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      inString_ = false;
      if (keyString_) {
        expect_ = kColon;
      } else {
        valueEnded();
      }
    }
    return;
  }
  // A bare token ends at its first non-bare byte, which is then handled as a byte of its own. In
  // "1]", the ']' ends the number and then closes the array.
  if (inBare_) {
    if (bare(c)) return;
    inBare_ = false;
    valueEnded();
  }
  if (blank(c)) return;
  const bool value = expect_ == kValue || expect_ == kValueOrClose;
  // This check comes after the blank test, so blank space after a finished value is still
  // accepted.
  if (state_ == kDone) return fail(kInvalid);  // something after the value
  switch (c) {
    case '"':
      if (!value && expect_ != kKey && expect_ != kKeyOrClose) return fail(kInvalid);
      inString_ = true;
      keyString_ = !value;
      return;
    case '{':
    case '[':
      if (!value) return fail(kInvalid);
      if (stack_.size() == kMaxDepth) return fail(kTooDeep);
      stack_ += static_cast<char>(c);
      expect_ = c == '{' ? kKeyOrClose : kValueOrClose;
      return;
    case '}':
    case ']': {
      const char open = c == '}' ? '{' : '[';
      // A close is allowed only right after a member or right after its own opener. "[1,]" fails
      // because the comma set kValue.
      const bool mayClose = expect_ == kCommaOrClose || expect_ == (c == '}' ? kKeyOrClose : kValueOrClose);
      if (!mayClose || stack_.empty() || stack_.back() != open) return fail(kInvalid);
      stack_.pop_back();
      return valueEnded();
    }
    case ',':
      if (expect_ != kCommaOrClose) return fail(kInvalid);
      // The stack is never empty here, because valueEnded sets kCommaOrClose only while a
      // container is open.
      expect_ = stack_.back() == '{' ? kKey : kValue;
      return;
    case ':':
      if (expect_ != kColon) return fail(kInvalid);
      expect_ = kValue;
      return;
    default:
      if (!value || !bare(c)) return fail(kInvalid);
      inBare_ = true;
      return;
  }
}

JsonSyntax::State JsonSyntax::line(const char *bytes, size_t length) {
  // The loop stops at the first failure, but kDone keeps reading so that a later non-blank byte
  // can fail.
  for (size_t i = 0; i < length && (state_ == kOpen || state_ == kDone); i++)
    byte(static_cast<unsigned char>(bytes[i]));
  if (state_ != kOpen && state_ != kDone) return state_;
  // The end of the line: it ends a number or a word, and may not fall
  // inside a string.
  if (inString_) {
    fail(kInvalid);
  } else if (inBare_) {
    inBare_ = false;
    valueEnded();
  } else if (atStart_ && bomBytes_ > 0) {
    fail(kInvalid);
  }
  return state_;
}
