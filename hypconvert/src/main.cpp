// hypconvert: a streaming recogniser's results (JSON lines, or plain lines
// with a marker for finals) as the decoder text stream that hypdisplay
// shows.  Reads standard input or the file named, writes standard output.
//
//   recogniser | hypconvert [options] | hypdisplay
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder_stream.h"
#include "json_texts.h"
#include "result_line.h"
#include "slib.h"

namespace {

struct Options {
  int plain = 0;
  char *finalMarker;
  char *textKey, *partialKey, *typeKey, *partialType, *finalType;
  char *finalFlag;
  FILE *input;
  char *inputName = nullptr;
};

char *text(const char *literal) {
  return const_cast<char *>(literal);
}

void parseCommandLine(int argc, char **argv, Options *o) {
  o->finalMarker = text("final:");
  o->textKey = text("text");
  o->partialKey = text("partial");
  o->typeKey = text("type");
  o->partialType = text("partial");
  o->finalType = text("final");
  o->finalFlag = text("");  // none: the type, or the key, tells a final result
  o->input = stdin;
  char *none = nullptr;
  // clang-format off
  Sgetargs(argc, argv, "-h", "-help", none,
           "-plain", none, &o->plain, "plain lines, one result each, not JSON",
           "-final_marker", "%s", &o->finalMarker, "with -plain: what a final result's line begins with",
           "-text_key", "%s", &o->textKey, "the key of a result's text (\"/a/0/b\": a JSON pointer)",
           "-partial_key", "%s", &o->partialKey, "the key of an interim result's text, where there is no type",
           "-type_key", "%s", &o->typeKey, "the key of a result's type",
           "-partial_type", "%s", &o->partialType, "the type of an interim result",
           "-final_type", "%s", &o->finalType, "the type of a final result",
           "-final_flag", "%s", &o->finalFlag, "the key of a boolean, true for a final result, beside the text",
           none,
           "input", "r", &o->input, &o->inputName, "the results (default: standard input)",
           none);
  // clang-format on
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  parseCommandLine(argc, argv, &o);
  ResultKeys keys;
  keys.text = o.textKey;
  keys.partial = o.partialKey;
  keys.type = o.typeKey;
  keys.partialType = o.partialType;
  keys.finalType = o.finalType;
  keys.finalFlag = o.finalFlag;
  const std::string marker = o.finalMarker;

  DecoderStream stream(stdout);
  stream.header();
  long malformed = 0, firstMalformed = 0, other = 0, firstOther = 0;
  const auto take = [&](const LineResult &r, long firstLine, long lines) {
    switch (r.kind) {
      case LineKind::kPartial:
      case LineKind::kFinal:
        stream.result(r.text, r.kind == LineKind::kFinal);
        break;
      case LineKind::kMalformed:
        if (malformed == 0) firstMalformed = firstLine;
        malformed += lines;
        break;
      case LineKind::kNoResult:
        if (other == 0) firstOther = firstLine;
        other += lines;
        break;
      case LineKind::kBlank:
        break;
    }
  };
  // JSON texts, which may span lines; plain results, a line each.
  JsonTexts texts;
  std::vector<JsonText> done;
  const auto takeTexts = [&]() {
    for (const JsonText &t : done) {
      take(t.cut ? LineResult{LineKind::kMalformed, ""} : readJsonLine(t.text.data(), t.text.size(), keys), t.firstLine,
           t.lines);
    }
    done.clear();
  };
  char *line = nullptr;
  size_t capacity = 0;
  long number = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, o.input)) >= 0) {
    number++;
    size_t n = static_cast<size_t>(length);
    if (n > 0 && line[n - 1] == '\n') n--;
    if (o.plain) {
      take(readPlainLine(line, n, marker), number, 1);
    } else {
      texts.add(line, n, &done);
      takeTexts();
    }
  }
  texts.finish(&done);
  takeTexts();
  if (ferror(o.input)) Sperror("%s", strcmp(o.inputName, "-") == 0 ? "standard input" : o.inputName);
  free(line);
  if (malformed > 0)
    fprintf(stderr, "hypconvert: %ld malformed line%s skipped (not a JSON object; the first: line %ld)\n", malformed,
            malformed == 1 ? "" : "s", firstMalformed);
  if (other > 0)
    fprintf(stderr, "hypconvert: %ld line%s without a result skipped (no text under the keys; the first: line %ld)\n",
            other, other == 1 ? "" : "s", firstOther);
  return 0;
}
