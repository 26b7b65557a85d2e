#include "json_texts.h"

void JsonTexts::scan(const char *bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    const char c = bytes[i];
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      depth_++;
    } else if (c == '}' || c == ']') {
      depth_--;
    }
  }
}

void JsonTexts::end(bool cut, std::vector<JsonText> *done) {
  open_.cut = cut;
  done->push_back(std::move(open_));
  open_ = JsonText();
}

void JsonTexts::begin(const char *line, size_t length, std::vector<JsonText> *done) {
  open_.text.assign(line, length);
  open_.firstLine = lineNumber_;
  open_.lines = 1;
  depth_ = 0;
  inString_ = escaped_ = false;
  scan(line, length);
  size_t first = 0;
  while (first < length && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) first++;
  const bool opensObject = first < length && line[first] == '{';
  if (!opensObject || depth_ <= 0) end(false, done);
}

void JsonTexts::add(const char *line, size_t length, std::vector<JsonText> *done) {
  lineNumber_++;
  if (open_.lines == 0) {
    begin(line, length, done);
    return;
  }
  if (length > 0 && line[0] == '{') {
    end(true, done);
    begin(line, length, done);
    return;
  }
  open_.text += '\n';
  open_.text.append(line, length);
  open_.lines++;
  scan(line, length);
  if (depth_ <= 0) {
    end(false, done);
  } else if (open_.text.size() > kMaxText) {
    end(true, done);
  }
}

void JsonTexts::finish(std::vector<JsonText> *done) {
  if (open_.lines > 0) end(true, done);
}
