// hypconvert: a streaming recogniser's results (JSON lines, or plain lines
// with a marker for finals) as the decoder text stream that hypdisplay
// shows.  Reads standard input or the file named, writes standard output.
//
//   recogniser | hypconvert [options] | hypdisplay
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "decoder_stream.h"
#include "json_texts.h"
#include "line_reader.h"
#include "result_line.h"
#include "slib.h"
#include "word_file.h"

namespace {

struct Options {
  int plain = 0;
  char *finalMarker;
  char *textKey, *partialKey, *typeKey, *partialType, *finalType;
  char *finalFlag;
  char *wordFile, *wordsKey, *wordKey, *startKey, *endKey, *confKey, *utteranceStartKey;
  int milliseconds = 0;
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
  o->wordFile = text("");   // none: no words' times are written
  o->wordsKey = text("");   // the usual lists, in turn
  o->wordKey = text("word");
  o->startKey = text("start");
  o->endKey = text("end");
  o->confKey = text("");  // conf, else probability
  o->utteranceStartKey = text("start");
  o->input = stdin;
  char *none = nullptr;
  char *commandLine = nullptr;
  int firstFile = 0;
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
           "-word_file", "%s", &o->wordFile, "write the final results' timed words to this file (CTM)",
           "-words_key", "%s", &o->wordsKey, "the JSON pointer of the word list (\"*\": each element; default: result, else /segments/*/words)",
           "-word_key", "%s", &o->wordKey, "the key of a word's text in the list",
           "-start_key", "%s", &o->startKey, "the key of a word's start time",
           "-end_key", "%s", &o->endKey, "the key of a word's end time",
           "-conf_key", "%s", &o->confKey, "the key of a word's confidence (default: conf, else probability)",
           "-utt_start_key", "%s", &o->utteranceStartKey, "the key of the utterance's start time",
           "-milliseconds", none, &o->milliseconds, "the times are in milliseconds, not seconds",
           none,
           &commandLine, &firstFile, none, none, none);  // the input, if named
  // clang-format on
  Sfree(commandLine);
  // The input is opened here rather than by the parser, so that a mistyped
  // option is said as one rather than as a file that cannot be opened.
  const int named = firstFile > 0 ? argc - firstFile : 0;
  SgetargsUnknownOptions(named, argv + firstFile, "-h");
  if (named > 1) {
    fprintf(stderr, "%s: too many file arguments starting at: %s\n%s: use \"-h\" for more information\n",
            SlibCommandName, argv[firstFile], SlibCommandName);
    exit(1);
  }
  o->inputName = named == 1 ? argv[firstFile] : text("-");
  if (strcmp(o->inputName, "-") != 0) o->input = Sfopen(o->inputName, "r");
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
  if (o.wordsKey[0] != '\0') keys.wordLists = {o.wordsKey};
  if (o.wordFile[0] == '\0') keys.wordLists.clear();  // no word is read, or held
  keys.word = {o.wordKey};
  keys.start = {o.startKey};
  keys.end = {o.endKey};
  if (o.confKey[0] != '\0') keys.conf = {o.confKey};
  keys.utteranceStart = o.utteranceStartKey;
  const std::vector<KeyPath> paths = keyPaths(keys);
  const std::string marker = o.finalMarker;
  const double unit = o.milliseconds ? 0.001 : 1;
  const char *inputName = strcmp(o.inputName, "-") == 0 ? "standard input" : o.inputName;

  std::unique_ptr<WordFile> words;
  if (o.wordFile[0] != '\0') {
    // A file size limit ends a write short instead of the program, so that
    // the utterance can be taken back.
    signal(SIGXFSZ, SIG_IGN);
    words.reset(new WordFile(o.wordFile, fileno(o.input)));
  }
  DecoderStream stream(stdout);
  stream.header();
  long malformed = 0, firstMalformed = 0, other = 0, firstOther = 0, untimed = 0, firstUntimed = 0;
  const auto take = [&](const LineResult &r, long firstLine, long lines) {
    switch (r.kind) {
      case LineKind::kPartial:
      case LineKind::kFinal: {
        // The words go first, so that whoever sees the final line in the
        // stream finds them in the word file.
        const long utterance = stream.utteranceOf(r.text);
        if (r.kind == LineKind::kFinal && words != nullptr && utterance > 0) {
          words->write(ctmUtterance(utterance, r, unit));
          if (untimed == 0 && r.untimedWords > 0) firstUntimed = firstLine;
          untimed += r.untimedWords;
        }
        stream.result(r.text, r.kind == LineKind::kFinal);
        break;
      }
      case LineKind::kMalformed:
        // The first is said at once: a live run may never see the end.
        if (malformed == 0) {
          firstMalformed = firstLine;
          fprintf(stderr, "hypconvert: line %ld: %s; skipped (any more are counted at the end)\n", firstLine,
                  r.why != nullptr ? r.why : "not a JSON object");
        }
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
  const auto malformedText = [](const char *why) {
    LineResult r{LineKind::kMalformed, ""};
    r.why = why;
    return r;
  };
  // A result too big for the memory is lost, and the next one read.
  const auto read = [&](const auto &reader, long firstLine, long lines) {
    try {
      take(reader(), firstLine, lines);
    } catch (const std::bad_alloc &) {
      take(malformedText(textProblemText(TextProblem::kOutOfMemory)), firstLine, lines);
    }
  };
  // JSON texts, which may span lines; plain results, a line each.
  JsonTexts texts;
  std::vector<JsonText> done;
  const auto takeTexts = [&]() {
    for (const JsonText &t : done) {
      if (t.problem != TextProblem::kNone) {
        take(malformedText(textProblemText(t.problem)), t.firstLine, t.lines);
      } else {
        read([&]() { return readJsonLine(t.text.data(), t.text.size(), keys, paths); }, t.firstLine, t.lines);
      }
    }
    done.clear();
  };
  LineReader lines(fileno(o.input), JsonTexts::kMaxText);
  std::string line;
  bool tooLong;
  long number = 0;
  while (lines.next(&line, &tooLong)) {
    number++;
    if (o.plain) {
      if (tooLong) {
        take(malformedText(textProblemText(TextProblem::kTooLong)), number, 1);
      } else {
        read([&]() { return readPlainLine(line.data(), line.size(), marker); }, number, 1);
      }
    } else {
      texts.add(line.data(), line.size(), tooLong, &done);
      takeTexts();
    }
  }
  if (lines.error()) Sperror("%s", inputName);
  texts.finish(&done);
  takeTexts();
  if (malformed > 0)
    fprintf(stderr, "hypconvert: %ld malformed line%s skipped (not a JSON object; the first: line %ld)\n", malformed,
            malformed == 1 ? "" : "s", firstMalformed);
  if (other > 0)
    fprintf(stderr, "hypconvert: %ld line%s without a result skipped (no text under the keys; the first: line %ld)\n",
            other, other == 1 ? "" : "s", firstOther);
  if (untimed > 0)
    fprintf(stderr, "hypconvert: %ld word%s without usable times left out of the word file (the first: line %ld)\n",
            untimed, untimed == 1 ? "" : "s", firstUntimed);
  return 0;
}
