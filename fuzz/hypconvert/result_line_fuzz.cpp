// hypconvert's line reader and the stream it writes.  The first byte
// chooses the mode:
//   - even: a sequence of lines made from the input by a model: results in
//     each JSON shape (partial and text, a type and a text, keys in either
//     order, other keys beside them, blank space around), on one line or
//     spread over lines as Vosk prints them or with every bracket and comma
//     at the start of a line as json.dumps(indent=0) does, final results
//     with timed words (fillers among them), lines that are no result
//     (other types, other keys, a text that is not a string), malformed
//     lines (cut short, not an object, bytes that are not UTF-8) and blank
//     lines, with texts of words from a small alphabet joined by blank
//     space, escapes and UTF-8.  The lines gathered into JSON texts must be
//     the model's items, line for line; the reader must give the model's
//     kind, text and words for every one, the stream written must be the
//     model's stream, byte for byte, and each final result's word file
//     utterance well formed;
//   - odd: the rest as lines, gathered into JSON texts and read as JSON,
//     and read as plain lines with the marker "final:": the texts hold
//     every line once, in order, a text of several lines beginning with
//     "{"; a line alone that JSON accepts is one whole value to the syntax
//     that gathers texts (it is never stricter than JSON); whatever comes
//     out, the stream is well formed (the header, then lines "0" that
//     begin utterances and lines "<n> words" numbered from 1 within an
//     utterance, words without blank space, never an utterance without a
//     result), and so is the word file.
// In both, every text is read as well from the whole document, with the
// usual keys and with keys that are pointers through lists: the reading
// that holds only what the keys reach must agree with it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "decoder_stream.h"
#include "json_syntax.h"
#include "json_texts.h"
#include "model_check.h"
#include "result_line.h"
#include "word_file.h"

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
  for (const std::string &line : lines) texts.add(line.data(), line.size(), false, &done);
  texts.finish(&done);
  long next = 1;
  for (const JsonText &t : done) {
    check(t.firstLine == next && t.lines >= 1);
    std::string joined;
    for (long i = 0; i < t.lines; i++) {
      const std::string &line = lines[static_cast<size_t>(t.firstLine - 1 + i)];
      joined += (i == 0 ? "" : "\n") + line;
    }
    if (t.problem != TextProblem::kTooDeep && t.problem != TextProblem::kNotJson) check(t.text == joined);
    if (t.lines > 1) check(joined.find_first_not_of(" \t\r") == joined.find('{'));
    next += t.lines;
  }
  check(next == static_cast<long>(lines.size()) + 1);
  return done;
}

// Keys that are pointers through lists, for the second reading.
ResultKeys pointerKeys() {
  ResultKeys keys;
  keys.text = "/a/1/text";
  keys.partial = "/p~1q/0";
  keys.finalFlag = "f";
  keys.wordLists = {"/a/*/result", "/segments/*/words/0"};
  keys.word = {"/w/0"};
  keys.utteranceStart = "/a/0/start";
  return keys;
}

void sameResult(const LineResult &a, const LineResult &b) {
  check(a.kind == b.kind);
  check(a.text == b.text);
  check((a.why == nullptr) == (b.why == nullptr));
  if (a.why != nullptr) check(strcmp(a.why, b.why) == 0);
  check(a.words.size() == b.words.size());
  for (size_t i = 0; i < a.words.size(); i++) {
    const TimedWord &x = a.words[i], &y = b.words[i];
    check(x.word == y.word && x.start == y.start && x.end == y.end && x.hasConf == y.hasConf && x.conf == y.conf);
  }
  check(a.untimedWords == b.untimedWords);
  check(a.hasStart == b.hasStart && a.start == b.start);
}

// A text read, checked against the whole document's reading with both
// sets of keys.
LineResult readText(const JsonText &t, const ResultKeys &keys) {
  if (t.problem != TextProblem::kNone) {
    LineResult r{LineKind::kMalformed, ""};
    return r;
  }
  const LineResult r = readJsonLine(t.text.data(), t.text.size(), keys);
  sameResult(r, readWholeJsonLine(t.text.data(), t.text.size(), keys));
  const ResultKeys other = pointerKeys();
  sameResult(readJsonLine(t.text.data(), t.text.size(), other), readWholeJsonLine(t.text.data(), t.text.size(), other));
  return r;
}

// A word file utterance: its comment line, then lines of six fields or
// five, times with two decimals, a word without blank space.
void wellFormedCtm(const std::string &ctm, long number) {
  const std::string comment = ";; utterance " + std::to_string(number) + " final from ";
  check(ctm.compare(0, comment.size(), comment) == 0);
  size_t at = ctm.find('\n');
  check(at != std::string::npos);
  at++;
  while (at < ctm.size()) {
    const size_t end = ctm.find('\n', at);
    check(end != std::string::npos);
    std::vector<std::string> fields;
    for (size_t i = at; i < end;) {
      const size_t blank = std::min(ctm.find(' ', i), end);
      fields.push_back(ctm.substr(i, blank - i));
      i = blank + 1;
    }
    check(fields.size() == 5 || fields.size() == 6);
    check(fields[0] == std::to_string(number) && fields[1] == "A");
    for (size_t f : {2u, 3u, 5u}) {
      if (f >= fields.size()) continue;
      const std::string &t = fields[f];
      check(t.size() >= 4 && t[t.size() - 3] == '.' && t.find_first_not_of("0123456789.") == std::string::npos);
    }
    check(!fields[4].empty() && fields[4] == ctmWord(fields[4]));
    for (char c : fields[4]) check(static_cast<unsigned char>(c) > ' ' && c != 0x7F);
    at = end + 1;
  }
}

// The word file's utterances for the final results, each checked.
void wordFile(const std::vector<LineResult> &results) {
  long number = 0;
  bool open = false;
  for (const LineResult &r : results) {
    if (r.kind != LineKind::kPartial && r.kind != LineKind::kFinal) continue;
    if (!open && streamWords(r.text).empty()) continue;
    if (!open) number++;
    open = r.kind != LineKind::kFinal;
    if (r.kind == LineKind::kFinal) {
      wellFormedCtm(ctmUtterance(number, r, 1), number);
      wellFormedCtm(ctmUtterance(number, r, 0.001), number);
    }
  }
}

// Splits a one-line object as json.dumps(indent=0) does: a line break
// after every bracket that opens and every comma, and before every bracket
// that closes, outside strings.
std::vector<std::string> indentZero(const std::string &line) {
  std::vector<std::string> lines(1);
  bool inString = false, escaped = false;
  for (char c : line) {
    if (inString) {
      lines.back() += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '}' || c == ']') lines.emplace_back();
    lines.back() += c;
    if (c == '"') inString = true;
    if (c == '{' || c == '[' || c == ',') lines.emplace_back();
  }
  return lines;
}

// Words a final result may time, fillers among them.
const char *const kWords[] = {"ten", "of", "<sil>", "[NOISE]", " clubs ", "New York", "<s>", "a\\u0001b"};

void modelled(Bytes &in) {
  const ResultKeys keys;
  std::vector<LineResult> expected;
  std::vector<long> spans;  // the lines of each item
  std::vector<std::string> lines;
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
    const unsigned spread = style >> 1 & 3;  // 1: as Vosk prints, 2: as indent=0
    std::string other = in.take() & 1 ? ", \"result\": [{\"conf\": 1.0, \"word\": \"x\"}]" : "";
    // A final result's timed words.
    std::vector<TimedWord> words;
    long untimed = other.empty() ? 0 : 1;  // the word "x" has no times
    if ((kind == 1 || kind == 3) && (style & 8)) {
      other = ", \"result\": [";
      untimed = 0;
      for (unsigned n = in.take() % 4; n > 0; n--) {
        TimedWord w;
        const char *word = kWords[in.take() % (sizeof kWords / sizeof kWords[0])];
        w.word = strcmp(word, "a\\u0001b") == 0 ? std::string("a\001b") : word;
        w.start = in.take() / 100.0;
        w.end = w.start + in.take() / 100.0;
        const unsigned conf = in.take();
        w.hasConf = conf < 200;
        w.conf = conf / 100.0;
        const bool timed = in.take() % 5 != 0;
        if (other.back() != '[') other += ", ";
        other += "{\"word\": \"" + std::string(word) + "\", \"start\": " + std::to_string(w.start) +
                 (timed ? ", \"end\": " + std::to_string(w.end) : "") +
                 (w.hasConf ? ", \"conf\": " + std::to_string(w.conf) : "") + "}";
        // Times read back from their printing.
        w.start = atof(std::to_string(w.start).c_str());
        w.end = atof(std::to_string(w.end).c_str());
        w.conf = atof(std::to_string(w.conf).c_str());
        if (timed) {
          words.push_back(w);
        } else {
          untimed++;
        }
      }
      other += "]";
    }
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
        // Cut short inside a string, or not an object.
        line = in.take() & 1 ? "{\"partial\": \"" + json : "[\"text\", \"" + json + "\"]";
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
    if (model.kind == LineKind::kFinal) {
      model.words = words;
      model.untimedWords = untimed;
    }
    if (whole && spread == 1) {
      // {"a": 1, "b": 2} as {, "a": 1, "b": 2 and } on lines of their own.
      lines.push_back("{");
      lines.push_back("  " + line.substr(1, line.size() - 2));
      lines.push_back("}");
      spans.push_back(3);
    } else if (whole && spread == 2) {
      const std::vector<std::string> spreadLines = indentZero(line);
      lines.insert(lines.end(), spreadLines.begin(), spreadLines.end());
      spans.push_back(static_cast<long>(spreadLines.size()));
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
    const LineResult r = readText(texts[i], keys);
    check(r.kind == expected[i].kind);
    check(r.text == expected[i].text);
    check(r.untimedWords == expected[i].untimedWords);
    check(r.words.size() == expected[i].words.size());
    for (size_t k = 0; k < r.words.size(); k++) {
      const TimedWord &a = r.words[k], &b = expected[i].words[k];
      check(a.word == b.word && a.start == b.start && a.end == b.end && a.hasConf == b.hasConf);
      if (a.hasConf) check(a.conf == b.conf);
    }
    read.push_back(r);
  }
  check(written(read) == modelStream(expected));
  wordFile(read);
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
    // The syntax is never stricter than JSON (the parser takes a NUL byte
    // for the end of its input, which JSON does not).
    JsonSyntax syntax;
    syntax.reset();
    const JsonSyntax::State state = syntax.line(line, end - at);
    if (state != JsonSyntax::kTooDeep && memchr(line, '\0', end - at) == nullptr &&
        nlohmann::json::accept(line, line + (end - at)))
      check(state == JsonSyntax::kDone);
    at = end + 1;
  }
  for (const JsonText &t : gathered(lines)) json.push_back(readText(t, keys));
  wellFormed(written(json));
  wellFormed(written(plain));
  wordFile(json);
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
