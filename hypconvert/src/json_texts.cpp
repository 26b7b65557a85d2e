#include "json_texts.h"

#include <new>

namespace {

// The first byte past blank space is "{".
bool opensObject(const char *line, size_t length) {
  size_t first = 0;
  while (first < length && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) first++;
  return first < length && line[first] == '{';
}

// The messages give the limits in words.
static_assert(JsonSyntax::kMaxDepth == 512, "the message says 512 levels");
static_assert(JsonTexts::kMaxText == 16u << 20, "the message says 16 MB");

}  // namespace

const char *textProblemText(TextProblem problem) {
  switch (problem) {
    case TextProblem::kNone:
      return "no problem";
    case TextProblem::kNotJson:
      return "not JSON";
    case TextProblem::kCut:
      return "an object cut short";
    case TextProblem::kTooDeep:
      return "nested deeper than 512 levels";
    case TextProblem::kTooLong:
      return "longer than 16 MB";
    case TextProblem::kOutOfMemory:
      return "too big for the memory available";
  }
  return "";
}

void JsonTexts::end(TextProblem problem, std::vector<JsonText> *done) {
  open_.problem = problem;
  // A text that could not be held, or will not be read, needs no bytes.
  if (problem == TextProblem::kTooLong || problem == TextProblem::kOutOfMemory) std::string().swap(open_.text);
  done->push_back(std::move(open_));
  open_ = JsonText();
}

void JsonTexts::begin(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done) {
  open_.firstLine = lineNumber_;
  open_.lines = 1;
  if (tooLong) return end(TextProblem::kTooLong, done);
  syntax_.reset();
  // A text the syntax refuses is not handed to the parser at all: it is no
  // result, and a deep one would cost the parser memory for every bracket.
  switch (syntax_.line(line, length)) {
    case JsonSyntax::kOpen:
      if (opensObject(line, length)) {
        open_.text.assign(line, length);
        return;
      }
      // A blank line is the reader's to say.
      if (syntax_.empty()) {
        open_.text.assign(line, length);
        return end(TextProblem::kNone, done);
      }
      return end(TextProblem::kNotJson, done);
    case JsonSyntax::kDone:
      open_.text.assign(line, length);
      return end(TextProblem::kNone, done);
    case JsonSyntax::kTooDeep:
      return end(TextProblem::kTooDeep, done);
    case JsonSyntax::kInvalid:
      return end(TextProblem::kNotJson, done);
  }
}

void JsonTexts::goOn(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done) {
  if (tooLong) {
    end(TextProblem::kCut, done);
    return begin(line, length, tooLong, done);
  }
  const JsonSyntax::State state = syntax_.line(line, length);
  if (state == JsonSyntax::kInvalid && opensObject(line, length)) {
    // Not a line of the open text: the first of the next.
    end(TextProblem::kCut, done);
    return begin(line, length, false, done);
  }
  open_.text += '\n';
  open_.text.append(line, length);
  open_.lines++;
  if (state == JsonSyntax::kDone) return end(TextProblem::kNone, done);
  if (state == JsonSyntax::kInvalid) return end(TextProblem::kCut, done);
  if (state == JsonSyntax::kTooDeep) return end(TextProblem::kTooDeep, done);
  if (open_.text.size() > kMaxText) return end(TextProblem::kTooLong, done);
}

void JsonTexts::add(const char *line, size_t length, bool tooLong, std::vector<JsonText> *done) {
  lineNumber_++;
  // Holding a text may fail for want of memory: it is then lost, and the
  // reading goes on with the next line.
  try {
    if (open_.lines == 0) return begin(line, length, tooLong, done);
    goOn(line, length, tooLong, done);
  } catch (const std::bad_alloc &) {
    if (open_.lines == 0) {
      open_.firstLine = lineNumber_;
      open_.lines = 1;
    }
    end(TextProblem::kOutOfMemory, done);
  }
}

void JsonTexts::finish(std::vector<JsonText> *done) {
  if (open_.lines > 0) end(TextProblem::kCut, done);
}
