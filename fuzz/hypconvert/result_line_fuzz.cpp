// hypconvert's line reader and the stream it writes.  The first byte
// chooses the mode:
//   - even: a sequence of lines made from the input by a model: results in
//     each JSON shape (partial and text, a type and a text, keys in either
//     order, other keys beside them, blank space around), on one line or
//     spread over three as Vosk prints them, lines that are no result
//     (other types, other keys, a text that is not a string), malformed
//     lines (cut short, not an object, bytes that are not UTF-8) and blank
//     lines, with texts of words from a small alphabet joined by blank
//     space, escapes and UTF-8.  The lines gathered into JSON texts must be
//     the model's items, line for line; the reader must give the model's
//     kind and text for every one, and the stream written must be the
//     model's stream, byte for byte;
//   - odd: the rest as lines, gathered into JSON texts and read as JSON,
//     and read as plain lines with the marker "final:": the texts hold
//     every line once, in order, a text of several lines beginning with
//     "{" and no later line of it beginning so; whatever comes out, the
//     stream is well formed (the header, then lines "0" that begin
//     utterances and lines "<n> words" numbered from 1 within an utterance,
//     words without blank space, never an utterance without a result).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder_stream.h"
#include "json_texts.h"
#include "model_check.h"
#include "result_line.h"

namespace {

using fuzz::Bytes;

// The stream the program writes, captured.
std::string written(const std::vector<LineResult> &results) {
  char *buffer = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&buffer, &length);
  DecoderStream stream(out);
  stream.header();
  for (const LineResult &r : results)
    if (r.kind == LineKind::kPartial || r.kind == LineKind::kFinal) stream.result(r.text, r.kind == LineKind::kFinal);
  fclose(out);
  std::string s(buffer, length);
  free(buffer);
  return s;
}

// A piece of text: in the JSON line (escaped) and as the reader should give
// it back.
struct Piece {
  const char *json, *text;
};
const Piece kPieces[] = {{"the", "the"},
                         {" ", " "},
                         {"cat", "cat"},
                         {"\\t", "\t"},
                         {"\\n", "\n"},
                         {"\\u00e9", "\xC3\xA9"},
                         {"\xE2\x80\x9C", "\xE2\x80\x9C"},
                         {"\\\"", "\""},
                         {"\\\\", "\\"},
                         {"\\/", "/"},
                         {"0", "0"},
                         {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
                         {"\\r", "\r"},
                         {"  ", "  "}};

// The model's stream: "0" before the first result of an utterance (an
// empty one begins none), then the result numbered within it.
std::string modelStream(const std::vector<LineResult> &results) {
  std::string s = "vantro version hypconvert-" HYPCONVERT_VERSION "\n";
  bool open = false;
  int n = 0;
  for (const LineResult &r : results) {
    if (r.kind != LineKind::kPartial && r.kind != LineKind::kFinal) continue;
    std::string words;
    size_t i = 0;
    const std::string &t = r.text;
    while (i < t.size()) {
      while (i < t.size() && strchr(" \t\n\r\v\f", t[i]) != nullptr && t[i] != '\0') i++;
      const size_t start = i;
      while (i < t.size() && strchr(" \t\n\r\v\f", t[i]) == nullptr) i++;
      if (i > start) words += (words.empty() ? "" : " ") + t.substr(start, i - start);
    }
    if (!open && words.empty()) continue;
    if (!open) {
      s += "0\n";
      open = true;
      n = 0;
    }
    s += std::to_string(++n) + (words.empty() ? "" : " " + words) + "\n";
    if (r.kind == LineKind::kFinal) open = false;
  }
  return s;
}

// The lines of the texts gathered from lines, in order; each text checked
// against the gathering rules.
std::vector<JsonText> gathered(const std::vector<std::string> &lines) {
  JsonTexts texts;
  std::vector<JsonText> done;
  for (const std::string &line : lines) texts.add(line.data(), line.size(), &done);
  texts.finish(&done);
  long next = 1;
  for (const JsonText &t : done) {
    check(t.firstLine == next && t.lines >= 1);
    std::string joined;
    for (long i = 0; i < t.lines; i++) {
      const std::string &line = lines[static_cast<size_t>(t.firstLine - 1 + i)];
      joined += (i == 0 ? "" : "\n") + line;
      if (i > 0) check(line.empty() || line[0] != '{');
    }
    check(t.text == joined);
    if (t.lines > 1) check(t.text.find_first_not_of(" \t\r") == t.text.find('{'));
    next += t.lines;
  }
  check(next == static_cast<long>(lines.size()) + 1);
  return done;
}

void modelled(Bytes &in) {
  const ResultKeys keys;
  std::vector<LineResult> expected;
  std::vector<long> spans;  // the lines of each item
  std::vector<std::string> lines;
  bool cutBefore = false;  // the item before is an object cut short
  while (in.more()) {
    unsigned kind = in.take() % 9;
    std::string json, text;
    for (unsigned n = in.take() % 6; n > 0; n--) {
      const Piece &p = kPieces[in.take() % (sizeof kPieces / sizeof kPieces[0])];
      json += p.json;
      text += p.text;
    }
    const unsigned style = in.take();
    const std::string blank = style & 1 ? " " : "";
    const bool spread = style & 2;
    const std::string other = in.take() & 1 ? ", \"result\": [{\"conf\": 1.0, \"word\": \"x\"}]" : "";
    // After an object cut short only a line that begins with "{" is read
    // afresh (any other goes on with the cut object): a blank line becomes
    // a result.
    if (cutBefore && kind == 8) kind = 0;
    std::string line;
    LineResult model{LineKind::kNoResult, ""};
    bool whole = true;  // an object, which may be spread
    switch (kind) {
      case 0:
        line = "{\"partial\":" + blank + "\"" + json + "\"" + other + "}";
        model = {LineKind::kPartial, text};
        break;
      case 1:
        line = "{" + blank + "\"text\": \"" + json + "\"" + other + blank + "}";
        model = {LineKind::kFinal, text};
        break;
      case 2:
        line = "{\"type\": \"partial\", \"text\": \"" + json + "\"}";
        model = {LineKind::kPartial, text};
        break;
      case 3:
        line = "{\"text\":\"" + json + "\"," + blank + "\"type\":\"final\"" + other + "}";
        model = {LineKind::kFinal, text};
        break;
      case 4:
        line = "{\"type\": \"metadata\", \"text\": \"" + json + "\"}";
        break;
      case 5:
        line = in.take() & 1 ? "{\"partial\": 5}" : "{\"alternatives\": [{\"text\": \"" + json + "\"}]}";
        break;
      case 6:
        line = in.take() & 1 || cutBefore ? "{\"partial\": \"" + json : "[\"text\", \"" + json + "\"]";
        model = {LineKind::kMalformed, ""};
        whole = false;
        break;
      case 7:
        line = "{\"text\": \"\xFF" + json + "\"}";
        model = {LineKind::kMalformed, ""};
        break;
      default:
        line = blank + (in.take() & 1 ? "\t" : "");
        model = {LineKind::kBlank, ""};
        whole = false;
        break;
    }
    cutBefore = line[0] == '{' && !whole;
    if (whole && spread) {
      // {"a": 1, "b": 2} as {, "a": 1, "b": 2 and } on lines of their own.
      lines.push_back("{");
      lines.push_back("  " + line.substr(1, line.size() - 2));
      lines.push_back("}");
      spans.push_back(3);
    } else {
      lines.push_back(line);
      spans.push_back(1);
    }
    expected.push_back(model);
  }
  const std::vector<JsonText> texts = gathered(lines);
  check(texts.size() == expected.size());
  std::vector<LineResult> read;
  for (size_t i = 0; i < texts.size(); i++) {
    check(texts[i].lines == spans[i]);
    const LineResult r = texts[i].cut ? LineResult{LineKind::kMalformed, ""}
                                      : readJsonLine(texts[i].text.data(), texts[i].text.size(), keys);
    check(r.kind == expected[i].kind);
    check(r.text == expected[i].text);
    read.push_back(r);
  }
  check(written(read) == modelStream(expected));
}

// The stream's form, whatever the results.
void wellFormed(const std::string &s) {
  const std::string header = "vantro version hypconvert-" HYPCONVERT_VERSION "\n";
  check(s.compare(0, header.size(), header) == 0);
  size_t at = header.size();
  long expect = 0;  // the next result's number; 0: no utterance open
  bool lastFinal = true;
  (void)lastFinal;
  while (at < s.size()) {
    const size_t end = s.find('\n', at);
    check(end != std::string::npos);
    const std::string line = s.substr(at, end - at);
    at = end + 1;
    if (line == "0") {
      expect = 1;
      continue;
    }
    check(expect > 0);
    const std::string number = std::to_string(expect++);
    check(line.compare(0, number.size(), number) == 0);
    const std::string words = line.substr(number.size());
    if (!words.empty()) {
      check(words[0] == ' ' && words.size() > 1);
      for (size_t i = 1; i < words.size(); i++) {
        check(strchr("\t\n\r\v\f", words[i]) == nullptr && words[i] != '\0');
        if (words[i] == ' ') check(words[i - 1] != ' ' && i + 1 < words.size());
      }
    }
  }
}

void raw(const uint8_t *data, size_t size) {
  const ResultKeys keys;
  std::vector<std::string> lines;
  std::vector<LineResult> json, plain;
  size_t at = 0;
  while (at < size) {
    const uint8_t *newline = static_cast<const uint8_t *>(memchr(data + at, '\n', size - at));
    const size_t end = newline != nullptr ? static_cast<size_t>(newline - data) : size;
    const char *line = reinterpret_cast<const char *>(data + at);
    lines.emplace_back(line, end - at);
    plain.push_back(readPlainLine(line, end - at, "final:"));
    at = end + 1;
  }
  for (const JsonText &t : gathered(lines))
    json.push_back(t.cut ? LineResult{LineKind::kMalformed, ""} : readJsonLine(t.text.data(), t.text.size(), keys));
  wellFormed(written(json));
  wellFormed(written(plain));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    raw(data + 1, size - 1);
  } else {
    Bytes in(data + 1, size - 1);
    modelled(in);
  }
  return 0;
}
