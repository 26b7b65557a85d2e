// What livedecode accepts and refuses before it decodes: audio that is not
// 16 kHz mono 16-bit, missing models, bad options.  A refusal is a message
// naming the culprit, a non-zero status and no output at all.
#include <gtest/gtest.h>

#include "files.h"
#include "run_program.h"

namespace {

struct Refusal {
  const char *what;
  std::vector<std::string> args;  // the input file is appended when there is one
  std::string file;               // the input's bytes; empty: none
  bool onStandardInput;
  std::vector<std::string> expected;  // texts the message must hold
};

void expectRefused(const Refusal &c, const ProgramRun &run) {
  SCOPED_TRACE(c.what);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  for (const std::string &text : c.expected) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
}

TEST(LivedecodeInput, RefusesWhatItCannotDecode) {
  TempDir dir;
  const std::string samples = wavSamples(readFile(recording("cards/001.wav")));
  const std::string good = wavFile(samples);
  const std::string hint = " -r 16000 -c 1 -b 16 OUT.wav";
  const std::string listChunk = std::string("LIST\x04\x00\x00\x00INFO", 12);
  const Refusal cases[] = {
      {"8 kHz", {}, wavFile(samples, 8000), false, {"8000 Hz", "sox INPUT" + hint}},
      {"stereo", {}, wavFile(samples, 16000, 2), false, {"2 channels", "sox INPUT" + hint}},
      {"8-bit", {}, wavFile(samples, 16000, 1, 8), false, {"8-bit integer", "sox INPUT" + hint}},
      {"float", {}, wavFile(samples, 16000, 1, 32, 3), false, {"32-bit float", "sox INPUT" + hint}},
      {"8 kHz, extensible format", {}, wavFile(samples, 8000, 1, 16, 0xFFFE), false, {"8000 Hz, 1 channel, 16-bit"}},
      {"cut header", {}, good.substr(0, 30), false, {"cut short", "sox INPUT" + hint}},
      {"cut after a chunk", {}, wavFile(samples, 16000, 1, 16, 1, listChunk).substr(0, 46), false, {"cut short"}},
      {"RIFF but not WAVE", {}, std::string("RIFF\x04\x00\x00\x00AVI ", 12), false, {"not WAV audio"}},
      {"FLAC", {}, "fLaC" + samples.substr(0, 100), false, {"FLAC audio", "sox INPUT" + hint}},
      {"float on standard input", {}, wavFile(samples, 16000, 1, 32, 3), true, {"standard input", "sox IN" + hint}},
      {"cut header on standard input", {}, good.substr(0, 20), true, {"standard input", "cut short"}},
      {"missing file", {dir.file("absent.wav")}, "", false, {"absent.wav: No such file"}},
      {"missing acoustic model", {"-hmm", dir.file("nomodel")}, samples, false, {"nomodel", "pocketsphinx-en-us"}},
      {"missing language model", {"-lm", dir.file("no.lm")}, samples, false, {"no.lm", "pocketsphinx-en-us"}},
      {"missing phone model",
       {"-lna_all", dir.file("x.lna"), "-phone_lm", dir.file("p.lm")},
       samples,
       false,
       {"p.lm", "pocketsphinx-en-us"}},
      {"unknown decoder setting", {"-decoder_options", "-vad_after 20"}, samples, false, {"-vad_after"}},
      {"decoder setting without value", {"-decoder_options", "-vad_postspeech"}, samples, false, {"-vad_postspeech"}},
      {"chunk of 0 ms", {"-chunk_ms", "0"}, samples, false, {"-chunk_ms 0"}},
      {"partial pictures every -1 ms", {"-lna_every", "-1"}, samples, false, {"-lna_every -1"}},
      {"LNA folder missing", {"-lna_file", dir.file("none/x.lna")}, samples, false, {"none/x.lna"}},
  };
  for (const Refusal &c : cases) {
    std::vector<std::string> args = c.args;
    RunOptions options;
    if (c.onStandardInput) {
      options.input = c.file;
    } else if (!c.file.empty()) {
      writeFile(dir.file("INPUT"), c.file);
      args.push_back(dir.file("INPUT"));
    }
    Refusal expected = c;
    for (std::string &text : expected.expected)
      if (text.compare(0, 10, "sox INPUT ") == 0) text = "sox " + dir.file("INPUT") + text.substr(9);
    expectRefused(expected, runLivedecode(args, options));
  }
}

// The same samples give the same stream: as a WAV file named on the command
// line, as a WAV file with an extensible format and a further chunk on
// standard input, and headerless on standard input.
TEST(LivedecodeInput, WavAndHeaderlessAudioDecodeAlike) {
  const std::string wav = readFile(recording("cards/001.wav"));
  const std::string samples = wavSamples(wav);
  const ProgramRun named = runLivedecode({recording("cards/001.wav")});
  ASSERT_EQ(named.status, 0);
  ASSERT_NE(named.out.find("\n0\n"), std::string::npos) << named.out;
  RunOptions extensible;
  extensible.input = wavFile(samples, 16000, 1, 16, 0xFFFE, std::string("LIST\x05\x00\x00\x00INFO!\x00", 14));
  EXPECT_EQ(runLivedecode({}, extensible).out, named.out);
  RunOptions raw;
  raw.input = samples;
  EXPECT_EQ(runLivedecode({}, raw).out, named.out);
}

TEST(LivedecodeInput, PrintsTheInstalledPhoneList) {
  const ProgramRun run = runLivedecode({"-print_phones"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, readFile(LIVEDECODE_PHONE_LIST));
  EXPECT_EQ(linesOf(run.out).size(), 40u);
}

}  // namespace
