// hypconvert: each shape of a recogniser's results, as a table of
// (options, input, the decoder stream written, what is said on standard
// error); a live pipe, whose lines come out before the input ends; and the
// whole way into hypdisplay.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/files.h"

namespace {

// The program under test, its path given by the HYPCONVERT_PROGRAM macro; each test runs it as a
// child process and reads back its status, standard output and standard error.
const std::string kProgram = HYPCONVERT_PROGRAM;
// Every decoder stream begins with this header line, so each expected output below is this header
// followed by the case's own lines.
const std::string kHeader = "vantro version hypconvert-0.1.0\n";

// One row of the table: what names the row in failure messages, args are options put before any
// file, input goes to standard input, and out and err are the exact standard output (after the
// header) and standard error expected.
struct Case {
  const char *what;
  std::vector<std::string> args;
  std::string input, out, err;
};

TEST(Stream, EachShapeOfResultsBecomesTheDecoderStream) {
  // Rows read as a trace of the stream. In the first row, the leading empty partial writes
  // nothing; "the" opens an utterance with "0" and is update 1; "the cat" is 2; the final "the cat
  // sat" is 3. The empty partial and empty final after it write nothing, and "on" opens the next
  // utterance with "0" and "1 on". In the row on updates with no words, an empty partial after "x"
  // is written as "2" with no text, so it cannot be mistaken for the "0" that opens an utterance.
  const std::vector<Case> cases = {
      {"partial and text, as Vosk writes them; empty results in silence begin nothing",
       {},
       "{\"partial\": \"\"}\n{\"partial\": \"the\"}\n{\"partial\": \"the cat\"}\n{\"text\": \"the cat sat\"}\n"
       "{\"partial\": \"\"}\n{\"text\": \"\"}\n{\"partial\": \"on\"}\n",
       "0\n1 the\n2 the cat\n3 the cat sat\n0\n1 on\n",
       ""},
      {"a type and a text",
       {},
       "{\"type\": \"partial\", \"text\": \"good\"}\n{\"type\": \"final\", \"text\": \"good morning\"}\n"
       "{\"type\": \"metadata\", \"text\": \"x\"}\n",
       "0\n1 good\n2 good morning\n",
       "hypconvert: 1 line without a result skipped (no text under the keys; the first: line 3)\n"},
      {"keys and types named on the command line",
       {"-type_key", "message_type", "-partial_type", "PartialTranscript", "-final_type", "FinalTranscript"},
       "{\"message_type\": \"SessionBegins\"}\n{\"message_type\": \"PartialTranscript\", \"text\": \"hi\"}\n"
       "{\"message_type\": \"FinalTranscript\", \"text\": \"Hi there.\"}\n",
       "0\n1 hi\n2 Hi there.\n",
       "hypconvert: 1 line without a result skipped (no text under the keys; the first: line 1)\n"},
      {"a boolean for finals and a JSON pointer to the text",
       {"-final_flag", "is_final", "-text_key", "/channel/alternatives/0/transcript"},
       "{\"is_final\": false, \"channel\": {\"alternatives\": [{\"transcript\": \"one\"}]}}\n"
       "{\"is_final\": true, \"channel\": {\"alternatives\": [{\"transcript\": \"one two\"}]}}\n",
       "0\n1 one\n2 one two\n",
       ""},
      {"blank space, escapes and UTF-8 in the text; blank lines",
       {},
       "\n{\"partial\": \"  caf\\u00e9\\tau\\nlait \"}\n   \n{\"text\": \"\xE2\x80\x9Cok\xE2\x80\x9D\"}",
       "0\n1 caf\xC3\xA9 au lait\n2 \xE2\x80\x9Cok\xE2\x80\x9D\n",
       ""},
      {"malformed lines are skipped and counted; the stream stays well formed",
       {},
       "{\"partial\": \"a\"}\nnot json\n{\"partial\": \"a b\"\n[\"text\"]\n{\"partial\": 5}\n{\"text\": \"a b c\"}\n",
       "0\n1 a\n2 a b c\n",
       "hypconvert: line 2: not JSON; skipped (any more are counted at the end)\n"
       "hypconvert: 3 malformed lines skipped (not a JSON object; the first: line 2)\n"
       "hypconvert: 1 line without a result skipped (no text under the keys; the first: line 5)\n"},
      {"an update with no words is numbered, never a lone 0",
       {},
       "{\"partial\": \"x\"}\n{\"partial\": \"\"}\n{\"text\": \"0\"}\n",
       "0\n1 x\n2\n3 0\n",
       ""},
      {"results spread over lines, as Vosk prints them (its words' times too)",
       {},
       "{\n  \"partial\" : \"\"\n}\n{\n  \"partial\" : \"one\"\n}\n"
       "{\n  \"result\" : [{\n      \"conf\" : 1.000000,\n      \"word\" : \"one\"\n    }, {\n"
       "      \"conf\" : 0.98,\n      \"word\" : \"} zero {\"\n    }],\n  \"text\" : \"one } zero {\"\n}\n"
       "{\n  \"partial\" : \"two\"\n}\n",
       "0\n1 one\n2 one } zero {\n0\n1 two\n",
       ""},
      {"an object cut short ends where the next begins, or at the end; its lines are counted",
       {},
       "{\"partial\": \"a\"}\n{\n  \"partial\" : \"a b\n{\"text\": \"a b c\"}\n{\n  \"text\": [\n",
       "0\n1 a\n2 a b c\n",
       "hypconvert: line 2: an object cut short; skipped (any more are counted at the end)\n"
       "hypconvert: 4 malformed lines skipped (not a JSON object; the first: line 2)\n"},
      {"objects over lines at any indentation: Python's json.dumps(indent=0), Go's MarshalIndent(v, \"\", \"\")",
       {},
       "{\n\"result\": [\n{\n\"conf\": 1.0,\n\"word\": \"one\"\n},\n{\n\"word\": \"{\"\n}\n],\n\"text\": \"one {\"\n}\n"
       "{\n\"partial\": \"two\"\n}\n"
       "{\n\t\"type\": \"final\",\n\"text\":\n\"two three\"\n}\n",
       "0\n1 one {\n0\n1 two\n2 two three\n",
       ""},
      {"a line that cannot go on with an open object ends it; one that begins with { is read afresh",
       {},
       "{\"partial\": \"a b\"\n{\"partial\": \"a b c\"}\n{\n\"partial\": \"d\"\n\"oops\"\n{\"text\": \"a b c d\"}\n",
       "0\n1 a b c\n2 a b c d\n",
       "hypconvert: line 1: an object cut short; skipped (any more are counted at the end)\n"
       "hypconvert: 4 malformed lines skipped (not a JSON object; the first: line 1)\n"},
      {"text that is not UTF-8 (Latin-1) is said at once, the rest counted",
       {},
       "{\"partial\": \"caf\xE9\"}\n{\"text\": \"caf\xE9 au lait\"}\n{\"text\": \"ok\"}\n",
       "0\n1 ok\n",
       "hypconvert: line 1: not UTF-8 text; skipped (any more are counted at the end)\n"
       "hypconvert: 2 malformed lines skipped (not a JSON object; the first: line 1)\n"},
      {"nesting: 512 levels are read, deeper is refused before it is parsed, and the next result read",
       {},
       "{\"text\": \"deep\", \"a\": " + std::string(511, '[') + std::string(511, ']') + "}\n" +
           std::string(100000, '[') + "\n{\n\"b\": " + std::string(600, '{') + "\n{\"text\": \"after\"}\n",
       "0\n1 deep\n0\n1 after\n",
       "hypconvert: line 2: nested deeper than 512 levels; skipped (any more are counted at the end)\n"
       "hypconvert: 3 malformed lines skipped (not a JSON object; the first: line 2)\n"},
      {"plain lines, finals marked",
       {"-plain"},
       "hello\nhello wor\nfinal: hello world\n\nnext one\n",
       "0\n1 hello\n2 hello wor\n3 hello world\n0\n1 next one\n",
       ""},
      {"plain lines, every line final",
       {"-plain", "-final_marker", ""},
       "one\ntwo three\n",
       "0\n1 one\n0\n1 two three\n",
       ""},
  };
  // Each row is a fresh run. Status 0 is expected even for rows with skipped lines, because
  // skipping a line is reported on standard error but is not a failure.
  for (const Case &c : cases) {
    const ChildResult r = runProgram(kProgram, c.args, c.input);
    // Each check carries c.what, so a failure names its row instead of only its index.
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kHeader + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// Input from a named file, then the argument errors. Misuse ends with status 1 and a hint to use
// -h; a missing input file ends with status 2.
TEST(Stream, ANamedFileAndTheUsualArgumentErrors) {
  ScratchFolder folder;
  writeFile(folder.path("results"), "{\"text\": \"from a file\"}\n");
  // A single non-option argument is read as the results' file instead of standard input.
  ChildResult r = runProgram(kProgram, {folder.path("results")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeader + "0\n1 from a file\n");
  // Only one file argument is taken; the error names the first one that is too many.
  r = runProgram(kProgram, {"a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hypconvert: too many file arguments starting at: a\nhypconvert: use \"-h\" for more information\n");
  // A mistyped option is said as one, not as a file that is not there.
  r = runProgram(kProgram, {"-plain", "-final_mark", "done:"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hypconvert: -final_mark: unknown option\nhypconvert: use \"-h\" for more information\n");
  // -help prints to standard output and exits 0, not as an error.
  r = runProgram(kProgram, {"-help"});
  EXPECT_EQ(r.status, 0);
  // The help text must include the -final_flag line at its column.
  EXPECT_NE(r.out.find("\n    -final_flag            the key of a boolean"), std::string::npos) << r.out;
  // No help text may be printed as "(null)", which some C libraries print for a null %s argument.
  EXPECT_EQ(r.out.find("(null)"), std::string::npos) << r.out;
  // A missing input file gives status 2 and nothing at all on standard output, not even the
  // header, so the input is opened before the header is written.
  r = runProgram(kProgram, {folder.path("missing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

// A table row like Case, with words: the exact contents the word file must have after the run.
struct WordCase {
  const char *what;
  std::vector<std::string> args;
  std::string input, out, words, err;
};

// The word-file rows as worked numbers. "ten" runs from 0.6 to 1.02, so its hundredths are 60 and
// 102, written as begin 0.60 and duration 0.42. <sil> and [unk] are fillers and leave no line. A
// final with no word list still writes its comment line. In the third row the start is 3.1, so
// "hi" at 3.2 to 3.5 becomes 0.10 and 0.30; "you" has confidence 1.5, outside 0 to 1, so no
// confidence is written. In the millisecond row, "a" at 990 against a start of 1000 is clamped to
// begin 0.00.
TEST(Stream, FinalResultsWordsBecomeOneCtmUtteranceEach) {
  const std::vector<WordCase> cases = {
      {"Vosk: words under result, fillers left out, an utterance per final result numbered as the stream does",
       {},
       "{\"partial\": \"\"}\n{\"text\": \"\"}\n{\"partial\": \"ten\"}\n"
       "{\"result\": [{\"conf\": 1.0, \"end\": 1.02, \"start\": 0.6, \"word\": \"ten\"},"
       " {\"conf\": 0.5, \"end\": 1.2, \"start\": 1.02, \"word\": \"<sil>\"},"
       " {\"conf\": 0.94, \"end\": 1.35, \"start\": 1.2, \"word\": \"of\"},"
       " {\"conf\": 0.9, \"end\": 1.5, \"start\": 1.35, \"word\": \"[unk]\"},"
       " {\"conf\": 0.255, \"end\": 2.0, \"start\": 1.5, \"word\": \"clubs\"}], \"text\": \"ten of clubs\"}\n"
       "{\"text\": \"no times here\"}\n",
       "0\n1 ten\n2 ten of clubs\n0\n1 no times here\n",
       ";; utterance 1 final from 0.00\n1 A 0.60 0.42 ten 1.00\n1 A 1.20 0.15 of 0.94\n1 A 1.50 0.50 clubs 0.26\n"
       ";; utterance 2 final from 0.00\n",
       ""},
      {"Whisper: segments[].words[] with probability, blank space about the words",
       {},
       "{\"text\": \" Hello there.\", \"segments\": [{\"start\": 0.0, \"words\": [{\"word\": \" Hello\", \"start\": "
       "0.0,"
       " \"end\": 0.42, \"probability\": 0.8}]}, {\"words\": []}, {\"words\": [{\"word\": \" there.\", \"start\": 0.42,"
       " \"end\": 0.9, \"probability\": 0.61}]}]}\n",
       "0\n1 Hello there.\n",
       ";; utterance 1 final from 0.00\n1 A 0.00 0.42 Hello 0.80\n1 A 0.42 0.48 there. 0.61\n",
       ""},
      {"keys and the list's pointer set; the utterance's start given: times from it",
       {"-final_flag", "is_final", "-text_key", "/channel/alternatives/0/transcript", "-words_key",
        "/channel/alternatives/0/words", "-conf_key", "confidence"},
       "{\"is_final\": false, \"start\": 3.1, \"channel\": {\"alternatives\": [{\"transcript\": \"hi\", \"words\": "
       "[]}]}}\n"
       "{\"is_final\": true, \"start\": 3.1, \"channel\": {\"alternatives\": [{\"transcript\": \"hi you\", \"words\": "
       "[{\"word\": \"hi\", \"start\": 3.2, \"end\": 3.5, \"confidence\": 0.99}, {\"word\": \"you\", \"start\": 3.5, "
       "\"end\": 3.9, \"confidence\": 1.5}]}, {\"transcript\": \"high you\"}]}}\n",
       "0\n1 hi\n2 hi you\n",
       ";; utterance 1 final from 3.10\n1 A 0.10 0.30 hi 0.99\n1 A 0.40 0.40 you\n",
       ""},
      {"milliseconds; a word before the utterance's start begins at it",
       {"-milliseconds", "-utt_start_key", "/meta/offset"},
       "{\"meta\": {\"offset\": 1000}, \"text\": \"a b\", \"result\": [{\"word\": \"a\", \"start\": 990, \"end\": "
       "1230},"
       " {\"word\": \"b\", \"start\": 1230, \"end\": 1505}]}\n",
       "0\n1 a b\n",
       ";; utterance 1 final from 1.00\n1 A 0.00 0.23 a\n1 A 0.23 0.28 b\n",
       ""},
      {"words without usable times are left out and counted; blank space and controls inside a word",
       {},
       "{\"text\": \"a b c d e\", \"result\": [{\"word\": \"a\", \"start\": 0.5}, {\"word\": \"b\", \"start\": 0.5, "
       "\"end\": 0.4}, {\"word\": \"c\", \"start\": -1, \"end\": 0}, {\"word\": \"d\", \"start\": \"0\", \"end\": 1},"
       " {\"word\": \"New York\\u001b\", \"start\": 1, \"end\": 2}, {\"start\": 2, \"end\": 3}, 7]}\n"
       "{\"text\": \"f\", \"result\": [{\"word\": \"f\", \"start\": 1e300, \"end\": 1e301}]}\n",
       "0\n1 a b c d e\n0\n1 f\n",
       ";; utterance 1 final from 0.00\n1 A 1.00 1.00 New_York?\n;; utterance 2 final from 0.00\n",
       "hypconvert: 5 words without usable times left out of the word file (the first: line 1)\n"},
  };
  // Each row gets its own folder, so a word file left by one row can never be replaced by or read
  // as the next row's.
  for (const WordCase &c : cases) {
    ScratchFolder folder;
    // -word_file comes first, and the row's options are added after it.
    std::vector<std::string> args = {"-word_file", folder.path("words.ctm")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult r = runProgram(kProgram, args, c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kHeader + c.out) << c.what;
    // The word file is read back after the child has exited, so it holds everything the run wrote.
    EXPECT_EQ(readFile(folder.path("words.ctm")), c.words) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// The refusals: the word file is opened without truncating it, checked, and emptied only after
// every check passes. A refused file therefore keeps its bytes, which the later readFile checks
// confirm.
TEST(Stream, TheWordFileNeverReplacesWhatItMustNot) {
  ScratchFolder folder;
  const std::string results = "{\"text\": \"a\", \"result\": [{\"word\": \"a\", \"start\": 0, \"end\": 1}]}\n";
  writeFile(folder.path("results.jsonl"), results);
  writeFile(folder.path("notes.txt"), "1 A 0.00 1.00 mine\n");
  // Begins with ";;", the first two bytes WordFile checks for, so this existing file may be
  // replaced.
  writeFile(folder.path("old.ctm"), ";; utterance 9 final from 0.00\n");
  // A symbolic link to the input: opening it follows the link, and sameFile compares device and
  // inode, so the link is refused as the input itself.
  ASSERT_EQ(symlink("results.jsonl", folder.path("link.ctm").c_str()), 0);
  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  } refusals[] = {
      {{"-word_file", folder.path("results.jsonl"), folder.path("results.jsonl")},
       "hypconvert: -word_file " + folder.path("results.jsonl") + ": the input; not replaced\n"},
      {{"-word_file", folder.path("link.ctm"), folder.path("results.jsonl")},
       "hypconvert: -word_file " + folder.path("link.ctm") + ": the input; not replaced\n"},
      {{"-word_file", folder.path("notes.txt"), folder.path("results.jsonl")},
       "hypconvert: -word_file " + folder.path("notes.txt") + ": exists and is not a word file (CTM); not replaced\n"},
  };
  // Each refusal ends with status 1, the exact message, and no stream on standard output: the word
  // file is checked before the header is written.
  for (const Refusal &c : refusals) {
    const ChildResult r = runProgram(kProgram, c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Standard input as the input, standard output as the word file.
  ChildResult r =
      runProgram("/bin/sh", {"-c", "\"$0\" -word_file \"$1\" <\"$1\"", kProgram, folder.path("results.jsonl")});
  EXPECT_EQ(r.status, 1);
  // The shell's > creates out.txt and makes it standard output before the program starts, so the
  // word file matches STDOUT_FILENO and is refused.
  r = runProgram("/bin/sh", {"-c", "\"$0\" -word_file \"$1\" \"$2\" >\"$1\"", kProgram, folder.path("out.txt"),
                             folder.path("results.jsonl")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hypconvert: -word_file " + folder.path("out.txt") + ": standard output; not replaced\n");
  // Neither the input nor the CTM-like notes.txt was emptied by the refusals.
  EXPECT_EQ(readFile(folder.path("results.jsonl")), results);
  EXPECT_EQ(readFile(folder.path("notes.txt")), "1 A 0.00 1.00 mine\n");
  // A word file of before is replaced; /dev/null takes words as it is.
  r = runProgram(kProgram, {"-word_file", folder.path("old.ctm"), folder.path("results.jsonl")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(folder.path("old.ctm")), ";; utterance 1 final from 0.00\n1 A 0.00 1.00 a\n");
  // /dev/null is not a regular file, so none of the checks apply and it is written as it is.
  r = runProgram(kProgram, {"-word_file", "/dev/null", folder.path("results.jsonl")});
  EXPECT_EQ(r.status, 0) << r.err;
  // A path in a folder that does not exist fails at open; the message ends with the system's error
  // text.
  r = runProgram(kProgram, {"-word_file", folder.path("none/words.ctm"), folder.path("results.jsonl")});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "hypconvert: -word_file " + folder.path("none/words.ctm") + ": No such file or directory\n");
}

// A word file that cannot grow (a limit on file size, as a full disk) ends
// with whole utterances: the one that did not fit is taken back, and the
// stream stops before its line.
TEST(Stream, AWordFileThatCannotGrowEndsWithWholeUtterances) {
  // Forty results, each final with two timed words: result i gives word wi from i to i.5 with
  // confidence 0.9, and x from i.5 to i.75. Utterance numbers therefore run from 1 while i runs
  // from 0.
  ScratchFolder folder;
  std::string results;
  for (int i = 0; i < 40; i++) {
    const std::string n = std::to_string(i);
    results += "{\"text\": \"w" + n + " x\", \"result\": [{\"word\": \"w" + n + "\", \"start\": " + n +
               ", \"end\": " + n + ".5, \"conf\": 0.9}, {\"word\": \"x\", \"start\": " + n + ".5, \"end\": " + n +
               ".75}]}\n";
  }
  writeFile(folder.path("results.jsonl"), results);
  // ulimit -f caps the file size, so a write past the cap fails with EFBIG. The exit status is
  // expected to equal that errno value.
  const ChildResult r = runProgram("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\" -word_file \"$1\" \"$2\"", kProgram,
                                               folder.path("words.ctm"), folder.path("results.jsonl")});
  EXPECT_EQ(r.status, EFBIG);
  EXPECT_EQ(r.err, "hypconvert: -word_file " + folder.path("words.ctm") + ": File too large\n");
  const std::string words = readFile(folder.path("words.ctm"));
  // Some utterances fit before the cap (more than 100 bytes), and none of the file lies past it.
  ASSERT_GT(words.size(), 100u);
  EXPECT_LE(words.size(), 1024u);
  // The last utterance in the file is whole, and the last in the stream.
  const size_t last = words.rfind(";; utterance ");
  const std::string n = words.substr(last + 13, words.find(' ', last + 13) - (last + 13));
  const int i = std::stoi(n) - 1;
  EXPECT_EQ(words.substr(last), ";; utterance " + n + " final from 0.00\n" + n + " A " + std::to_string(i) +
                                    ".00 0.50 w" + std::to_string(i) + " 0.90\n" + n + " A " + std::to_string(i) +
                                    ".50 0.25 x\n");
  // Standard output must end with the stream lines of that same result. The result whose words
  // were taken back never reached the stream, so its word-file write comes before its stream line.
  const std::string tail = "0\n1 w" + std::to_string(i) + " x\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// Stopped by an interrupt at any moment, the word file holds whole
// utterances: each is written in one go.
TEST(Stream, AnInterruptLeavesNoTornUtterance) {
  ScratchFolder folder;
  // 3000 words make each utterance's CTM large, which widens the window in which an interrupt
  // could land during a piecewise write.
  const int kWords = 3000;
  std::string result = "{\"text\": \"w\", \"result\": [";
  for (int i = 0; i < kWords; i++)
    result += std::string(i == 0 ? "" : ", ") + "{\"word\": \"w\", \"start\": " + std::to_string(i) +
              ", \"end\": " + std::to_string(i) + ".5, \"conf\": 0.5}";
  result += "]}\n";
  std::string results;
  for (int i = 0; i < 400; i++) results += result;
  writeFile(folder.path("results.jsonl"), results);
  const std::string words = folder.path("words.ctm");
  for (int run = 0; run < 3; run++) {
    // Removing the file lets the wait below see only this run's writes.
    unlink(words.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Standard output goes to /dev/null, so the stream cannot block the child on a full pipe.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(kProgram.c_str(), kProgram.c_str(), "-word_file", words.c_str(), folder.path("results.jsonl").c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    // Stopped a little later each run, once words are being written.
    struct stat st;
    // Waits up to 1000 times 10 ms, about ten seconds, for the word file to hold its first bytes.
    for (int waited = 0; waited < 1000 && (stat(words.c_str(), &st) != 0 || st.st_size == 0); waited++) usleep(10000);
    // Runs 0, 1 and 2 add 0, 20 and 40 ms, so each interrupt lands at a different point in the
    // writing.
    usleep(run * 20000);
    kill(pid, SIGINT);
    int status;
    waitpid(pid, &status, 0);
    // The child must have died from SIGINT. A normal exit would mean all input was read, and
    // nothing would be cut.
    EXPECT_TRUE(WIFSIGNALED(status)) << "run " << run << " ended before the interrupt";
    const std::string ctm = readFile(words);
    ASSERT_FALSE(ctm.empty());
    EXPECT_EQ(ctm.back(), '\n');
    // Every utterance whole: its comment line and all its words.
    size_t utterances = 0, lines = 0;
    // Walks from one line start to the next. Each comment line closes the utterance before it,
    // which must have exactly kWords word lines, since every word here is timed and none is a
    // filler.
    for (size_t at = 0; at < ctm.size(); at = ctm.find('\n', at) + 1) {
      if (ctm.compare(at, 3, ";; ") == 0) {
        if (utterances > 0) {
          EXPECT_EQ(lines, static_cast<size_t>(kWords));
        }
        utterances++;
        lines = 0;
      } else {
        lines++;
      }
    }
    // The utterance the walk ended in is checked too; the interrupt must not have left it short.
    EXPECT_EQ(lines, static_cast<size_t>(kWords)) << "run " << run << ", utterance " << utterances;
  }
}

// Hostile lines cost memory bounded by their bytes, and a result that does
// not fit the memory there is is said and passed over: the results after it
// are read.
TEST(Stream, ResultsTooBigForTheMemoryAreSaidAndTheNextRead) {
#if defined(__SANITIZE_ADDRESS__)
  // A limit on address space would leave the sanitizer no room for its shadow memory.
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on address space";
#else
  ScratchFolder folder;
  std::string many = "{\"text\": \"x\", \"result\": [";
  while (many.size() < (6u << 20)) many += "{\"word\": \"a\", \"start\": 0, \"end\": 1},";
  many.back() = ']';
  many += "}\n";
  std::string wide = "{\"a\": [0";
  while (wide.size() < (4u << 20)) wide += ",{}";
  wide += "]}\n";
  writeFile(folder.path("results.jsonl"),
            many + std::string(1u << 20, '[') + "\n" + wide +
                "{\"text\": \"after\", \"result\": [{\"word\": \"after\", \"start\": 1, \"end\": 2}]}\n");
  // ulimit -v takes kilobytes, so the child has about 58 MiB of address space in all.
  const ChildResult r = runProgram("/bin/sh", {"-c", "ulimit -v 60000 && exec \"$0\" -word_file \"$1\" \"$2\"",
                                               kProgram, folder.path("words.ctm"), folder.path("results.jsonl")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeader + "0\n1 after\n");
  EXPECT_EQ(r.err,
            "hypconvert: line 1: too big for the memory available; skipped (any more are counted at the end)\n"
            "hypconvert: 2 malformed lines skipped (not a JSON object; the first: line 1)\n"
            "hypconvert: 1 line without a result skipped (no text under the keys; the first: line 3)\n");
  // The result that did not fit left no utterance, so the first word file entry is "after",
  // numbered 1.
  EXPECT_EQ(readFile(folder.path("words.ctm")), ";; utterance 1 final from 0.00\n1 A 1.00 1.00 after\n");
#endif
}

TEST(Stream, LinesLongerThan16MBArePassedOver) {
  // 17 MiB of text on a single line, past the 16 MB cap.
  const std::string huge(17u << 20, 'a');
  const std::string said =
      "hypconvert: line 2: longer than 16 MB; skipped (any more are counted at the end)\n"
      "hypconvert: 1 malformed line skipped (not a JSON object; the first: line 2)\n";
  ChildResult r = runProgram(kProgram, {}, "{\"partial\": \"a\"}\n{\"text\": \"" + huge + "\"}\n{\"text\": \"b\"}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeader + "0\n1 a\n2 b\n");
  EXPECT_EQ(r.err, said);
  // In plain mode the over-long line gets the same two messages. The last line has no newline but
  // is still read as the final "b".
  r = runProgram(kProgram, {"-plain"}, "a\n" + huge + "\nfinal: b");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeader + "0\n1 a\n2 b\n");
  EXPECT_EQ(r.err, said);
}

// Reads from fd until text has arrived or a second has passed.
std::string readUntil(int fd, const std::string &text) {
  // Each pass polls for up to 10 ms, and a hundred passes make the second. Whatever has arrived is
  // returned, even if text never came.
  std::string got;
  for (int waited = 0; got.find(text) == std::string::npos && waited < 100; waited++) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file or a read error stops the wait early.
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// A live run: each line of the stream, the first malformed line's message
// and each final result's words come out while the input is still open.
TEST(Stream, EachLineComesOutWhileTheInputIsStillOpen) {
  ScratchFolder folder;
  const std::string words = folder.path("words.ctm");
  // Three pipes stand in for standard input, output and error, so the test can write and read
  // while the input stays open.
  int in[2], out[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child closes every pipe end after dup2. Otherwise its copy of in[1] would keep the input
    // open, and closing it in the test would never give end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execl(kProgram.c_str(), kProgram.c_str(), "-word_file", words.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  // The parent closes the ends it does not use, so its reads of out[0] and err[0] see end of file
  // once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  const auto send = [&](const std::string &text) {
    ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  // The header comes out before any input arrives.
  EXPECT_EQ(readUntil(out[0], "\n"), kHeader);
  send("{\"partial\": \"live\"}\n");
  EXPECT_EQ(readUntil(out[0], "1 live\n"), "0\n1 live\n");
  send("{\"text\": \"caf\xE9\"}\n");
  const std::string said = "hypconvert: line 2: not UTF-8 text; skipped (any more are counted at the end)\n";
  EXPECT_EQ(readUntil(err[0], said), said);
  // A final spread over lines. Only "2 live" is new on standard output, since "0" and "1 live"
  // were already read.
  send("{\n\"result\": [\n{\"word\": \"live\", \"start\": 0.5, \"end\": 0.9}\n],\n\"text\": \"live\"\n}\n");
  EXPECT_EQ(readUntil(out[0], "2 live\n"), "2 live\n");
  // The utterance is already in the word file while the input is still open.
  EXPECT_EQ(readFile(words), ";; utterance 1 final from 0.00\n1 A 0.50 0.40 live\n");
  close(in[1]);
  // After the input is closed, nothing more is written; the read returns empty at end of file.
  EXPECT_EQ(readUntil(out[0], "never"), "");
  int status;
  waitpid(pid, &status, 0);
  // End of input is a normal end, status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(out[0]);
  close(err[0]);
}

TEST(Stream, ThroughHypdisplay) {
  ScratchFolder folder;
  writeFile(
      folder.path("results"),
      "{\"partial\": \"the\"}\n{\"partial\": \"the cat\"}\n{\"partial\": \"the hat\"}\n{\"text\": \"the hat sat\"}\n"
      "{\"partial\": \"yes\"}\n");
  // The stream is piped straight into hypdisplay at width 78, and the expected text is what
  // hypdisplay shows for these five results.
  const ChildResult r = runProgram(
      "/bin/sh", {"-c", "\"$0\" \"$1\" | \"$2\" -width 78", kProgram, folder.path("results"), HYPDISPLAY_PROGRAM});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 the cat\r1 the hat sat\n2 yes\n");
}

}  // namespace
