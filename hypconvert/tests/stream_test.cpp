// hypconvert: each shape of a recogniser's results, as a table of
// (options, input, the decoder stream written, what is said on standard
// error); a live pipe, whose lines come out before the input ends; and the
// whole way into hypdisplay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/files.h"

namespace {

const std::string kProgram = HYPCONVERT_PROGRAM;
const std::string kHeader = "vantro version hypconvert-0.1.0\n";

struct Case {
  const char *what;
  std::vector<std::string> args;
  std::string input, out, err;
};

TEST(Stream, EachShapeOfResultsBecomesTheDecoderStream) {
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
       "hypconvert: 4 malformed lines skipped (not a JSON object; the first: line 2)\n"},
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
  for (const Case &c : cases) {
    const ChildResult r = runProgram(kProgram, c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kHeader + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(Stream, ANamedFileAndTheUsualArgumentErrors) {
  ScratchFolder folder;
  writeFile(folder.path("results"), "{\"text\": \"from a file\"}\n");
  ChildResult r = runProgram(kProgram, {folder.path("results")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHeader + "0\n1 from a file\n");
  r = runProgram(kProgram, {"a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hypconvert: too many file arguments starting at: a\nhypconvert: use \"-h\" for more information\n");
  r = runProgram(kProgram, {"-help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n    -final_flag           the key of a boolean"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(null)"), std::string::npos) << r.out;
  r = runProgram(kProgram, {folder.path("missing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

TEST(Stream, EachLineComesOutWhileTheInputIsStillOpen) {
  Piped program(kProgram, {});
  EXPECT_EQ(program.readUntil("\n"), kHeader);
  ASSERT_TRUE(program.write("{\"partial\": \"live\"}\n"));
  EXPECT_EQ(program.readUntil("1 live\n"), "0\n1 live\n");
  const ChildResult rest = program.finish();
  EXPECT_EQ(rest.out, "");
  EXPECT_EQ(rest.status, 0);
}

TEST(Stream, ThroughHypdisplay) {
  ScratchFolder folder;
  writeFile(
      folder.path("results"),
      "{\"partial\": \"the\"}\n{\"partial\": \"the cat\"}\n{\"partial\": \"the hat\"}\n{\"text\": \"the hat sat\"}\n"
      "{\"partial\": \"yes\"}\n");
  const ChildResult r = runProgram(
      "/bin/sh", {"-c", "\"$0\" \"$1\" | \"$2\" -width 78", kProgram, folder.path("results"), HYPDISPLAY_PROGRAM});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 the cat\r1 the hat sat\n2 yes\n");
}

}  // namespace
