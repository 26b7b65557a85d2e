// What livedecode accepts and refuses before it decodes: audio that is not
// 16 kHz mono 16-bit, missing models, bad options, LNA file names that would
// destroy a file.  A refusal is a message naming the culprit, its status and
// no output at all.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files.h"
#include "run_program.h"

namespace {

struct Refusal {
  const char *what;
  std::vector<std::string> args;  // the input file is appended when there is one
  std::string file;               // the input's bytes; empty: none
  bool onStandardInput;
  std::vector<std::string> expected;  // texts the message must hold
  std::string name = "INPUT";         // the input file's name
  int status = 1;
};

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz: 417 bytes each) with no
// ID3 tag before them, and ADTS (AAC) frames of 100 bytes.
std::string mp3Frames(int count) {
  std::string frame("\xFF\xFB\x90\x00", 4);
  frame.resize(417, '\x55');
  std::string frames;
  for (int i = 0; i < count; i++) frames += frame;
  return frames;
}

std::string aacFrames(int count) {
  std::string frame("\xFF\xF1\x60\x40\x0C\x9F\xFC", 7);  // 16 kHz, 100 bytes
  frame.resize(100, '\x21');
  std::string frames;
  for (int i = 0; i < count; i++) frames += frame;
  return frames;
}

void expectRefused(const Refusal &c, const ChildResult &run) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  for (const std::string &text : c.expected) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
}

TEST(LivedecodeInput, RefusesWhatItCannotDecode) {
  ScratchFolder dir;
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
      {"MP3 without a tag", {}, mp3Frames(3), false, {"INPUT: holds MP3 audio", "sox INPUT" + hint}},
      {"MP3 without a tag on standard input", {}, mp3Frames(3), true, {"standard input: holds MP3 audio"}},
      {"AAC on standard input",
       {},
       aacFrames(3),
       true,
       {"standard input: holds AAC audio", "convert it with: ffmpeg -i - -ar 16000 -ac 1 OUT.wav"}},
      {"a name that says MP3", {}, samples, false, {"holds MP3 audio (by its name)", "sox INPUT" + hint}, "talk.mp3"},
      {"a name that says MP4",
       {},
       samples,
       false,
       {"holds MP4 audio (by its name)", "convert it with: ffmpeg -i INPUT -ar 16000 -ac 1 OUT.wav"},
       "talk.M4A"},
      {"float on standard input", {}, wavFile(samples, 16000, 1, 32, 3), true, {"standard input", "sox IN" + hint}},
      {"cut header on standard input", {}, good.substr(0, 20), true, {"standard input", "cut short"}},
      {"missing file", {dir.path("absent.wav")}, "", false, {"absent.wav: No such file"}, "", ENOENT},
      {"missing acoustic model", {"-hmm", dir.path("nomodel")}, samples, false, {"nomodel", "pocketsphinx-en-us"}},
      {"missing language model", {"-lm", dir.path("no.lm")}, samples, false, {"no.lm", "pocketsphinx-en-us"}},
      {"missing phone model",
       {"-lna_all", dir.path("x.lna"), "-phone_lm", dir.path("p.lm")},
       samples,
       false,
       {"p.lm", "pocketsphinx-en-us"}},
      {"unknown decoder setting", {"-decoder_options", "-vad_after 20"}, samples, false, {"-vad_after"}},
      {"decoder setting without value", {"-decoder_options", "-vad_postspeech"}, samples, false, {"-vad_postspeech"}},
      {"LNA folder missing", {"-lna_file", dir.path("none/x.lna")}, samples, false, {"none/x.lna"}, "INPUT", ENOENT},
  };
  for (const Refusal &c : cases) {
    std::vector<std::string> args = c.args;
    RunOptions options;
    if (c.onStandardInput) {
      options.input = c.file;
    } else if (!c.file.empty()) {
      writeFile(dir.path(c.name), c.file);
      args.push_back(dir.path(c.name));
    }
    Refusal expected = c;
    for (std::string &text : expected.expected)
      for (const char *before : {"sox INPUT ", "ffmpeg -i INPUT "}) {
        const size_t at = text.find(before);
        if (at != std::string::npos) text.replace(at + strlen(before) - 6, 5, dir.path(c.name));
      }
    expectRefused(expected, runLivedecode(args, options));
  }
}

// A number option is a whole number in its range, or the program stops:
// no scan that takes the digits it likes and drops the rest.
TEST(LivedecodeInput, RefusesNumbersThatAreNotWholeAndInRange) {
  for (const char *number : {"abc", "20abc", "1e2", "2.5", " 20", "+20", "-5", "", "0", "1001", "99999999999"}) {
    SCOPED_TRACE(number);
    const ChildResult run = runLivedecode({"-chunk_ms", number, recording("cards/001.wav")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "livedecode: -chunk_ms " + std::string(number) + ": not a whole number from 1 to 1000\n");
  }
  for (const char *number : {"-1", "200ms", "60001"}) {
    SCOPED_TRACE(number);
    const ChildResult run = runLivedecode({"-lna_every", number, recording("cards/001.wav")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "livedecode: -lna_every " + std::string(number) + ": not a whole number from 0 to 60000\n");
  }
  ScratchFolder dir;
  writeFile(dir.path("quiet.raw"), std::string(3200, '\0'));
  for (const char *number : {"1", "1000"})
    EXPECT_EQ(runLivedecode({"-chunk_ms", number, dir.path("quiet.raw")}).status, 0);
  for (const char *number : {"0", "60000"})
    EXPECT_EQ(runLivedecode({"-lna_every", number, dir.path("quiet.raw")}).status, 0);
}

TEST(LivedecodeInput, UsageShowsBlanksForNamesNotGiven) {
  const ChildResult run = runLivedecode({"-h"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("-lna_file"), std::string::npos);
  EXPECT_EQ(run.out.find("(null)"), std::string::npos) << run.out;
}

// An LNA file name given by mistake destroys nothing, as -lna_file or as
// -lna_all: the recording named, a link to it, the recording piped in or
// read from standard input, audio of any kind, the phone list, any file
// whose size happens to be whole records (a raw recording, a text, a
// picture), a file that another program is writing, a folder, a device.
// Each is refused with a message naming it, and its bytes are unchanged.
TEST(LivedecodeInput, RefusesToDestroyAFile) {
  ScratchFolder dir;
  const std::string recordingBytes = readFile(recording("cards/001.wav"));
  const std::string wav = dir.path("talk.wav");
  writeFile(wav, recordingBytes);
  ASSERT_EQ(symlink(wav.c_str(), dir.path("link.wav").c_str()), 0);
  const std::string text =
      std::string("Notes from Tuesday: bring the microphone, and the long cable.\n").substr(0, 62) +
      std::string(20, '.');
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(394, '\x11');
  struct Case {
    const char *what;
    std::string target, contents;  // contents: written to target first, unless empty
    enum { Named, Piped, Redirected } input;
    std::string expected;
  };
  const std::string target = dir.path("target");
  const Case cases[] = {
      {"the recording named", wav, "", Case::Named, "is an audio input of this run"},
      {"a link to the recording named", dir.path("link.wav"), "", Case::Named, "is an audio input of this run"},
      {"standard input's file", wav, "", Case::Redirected, "is an audio input of this run"},
      {"a recording piped in", wav, "", Case::Piped, "holds WAV audio, not LNA records"},
      {"FLAC", target, "fLaC" + std::string(119, '\0'), Case::Named, "holds FLAC audio"},
      {"Ogg", target, "OggS" + std::string(119, '\0'), Case::Named, "holds Ogg audio"},
      {"MP3 with a tag", target, "ID3" + std::string(120, '\0'), Case::Named, "holds MP3 audio"},
      {"MP3 without a tag", target, mp3Frames(3).substr(0, 41 * 30), Case::Named, "holds MP3 audio"},
      {"the phone list", target, readFile(LIVEDECODE_PHONE_LIST), Case::Named, "is not LNA records of 40 phones"},
      {"a raw recording of 41,000 bytes", target, readFile(recording("goforward.raw")).substr(0, 41000), Case::Named,
       "is not LNA records of 40 phones"},
      {"a text of 82 bytes", target, text, Case::Named, "(frame 1 has the flag byte 0x4e)"},
      {"a picture of 410 bytes", target, png, Case::Named, "(frame 1 has the flag byte 0x89)"},
      {"silence of 41 x 100 bytes", target, std::string(4100, '\0'), Case::Named, "(its last frame ends no utterance)"},
      {"not whole records", target, std::string(100, '\0'), Case::Named,
       "is not LNA records of 40 phones (100 bytes, not a multiple of 41)"},
      {"a folder", dir.path(""), "", Case::Named, "is a folder"},
  };
  for (const char *option : {"-lna_file", "-lna_all"})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.what);
      if (!c.contents.empty()) writeFile(c.target, c.contents);
      const std::string before = readFile(c.target);
      RunOptions options;
      std::vector<std::string> args = {option, c.target};
      if (c.input == Case::Named) args.push_back(wav);
      if (c.input == Case::Piped) options.input = recordingBytes;
      if (c.input == Case::Redirected) options.inputFile = wav;
      const ChildResult run = runLivedecode(args, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.find("livedecode: " + std::string(option) + " " + c.target + ": "), 0u) << run.err;
      EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
      EXPECT_EQ(readFile(c.target), before);
    }
  const ChildResult device = runLivedecode({"-lna_file", "/dev/null", wav});
  EXPECT_EQ(device.status, 1);
  EXPECT_NE(device.err.find("is not a regular file"), std::string::npos) << device.err;

  // A file whose lock another program holds (as a writer of -lna_all does).
  const std::string lna = std::string(1, '\x80') + std::string(40, '\x03');
  writeFile(dir.path("held.lna"), lna);
  const int held = open(dir.path("held.lna").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  for (const char *option : {"-lna_file", "-lna_all"}) {
    const ChildResult run = runLivedecode({option, dir.path("held.lna"), wav});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "livedecode: " + std::string(option) + " " + dir.path("held.lna") +
                           ": another program is writing it; it is left as it is\n");
    EXPECT_EQ(readFile(dir.path("held.lna")), lna);
  }
  close(held);
}

// -lna_file and -lna_all are compared by the file they name, whatever the
// spelling, also when it is not there yet.
TEST(LivedecodeInput, RefusesOneFileForBothLnaOptions) {
  ScratchFolder dir;
  ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0700), 0);
  writeFile(dir.path("old.lna"), std::string(1, '\x80') + std::string(40, '\x03'));
  ASSERT_EQ(symlink(dir.path("old.lna").c_str(), dir.path("old-link").c_str()), 0);
  ASSERT_EQ(symlink("new.lna", dir.path("dangling").c_str()), 0);
  writeFile(dir.path("quiet.raw"), std::string(3200, '\0'));
  const std::pair<std::string, std::string> same[] = {
      {dir.path("x.lna"), dir.path("x.lna")},
      {dir.path("x.lna"), dir.path("./x.lna")},
      {dir.path("x.lna"), dir.path("sub/../x.lna")},
      {dir.path("old.lna"), dir.path("old-link")},
      {dir.path("dangling"), dir.path("sub/../new.lna")},
  };
  for (const auto &names : same) {
    SCOPED_TRACE(names.first + " " + names.second);
    const ChildResult run = runLivedecode({"-lna_file", names.first, "-lna_all", names.second, dir.path("quiet.raw")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "livedecode: -lna_file " + names.first + " and -lna_all " + names.second + ": the same file\n");
  }
  EXPECT_EQ(readFile(dir.path("old.lna")), std::string(1, '\x80') + std::string(40, '\x03'));
}

// An LNA file, an empty file and a partial picture that a stopped run left
// (unflagged, one phone per frame) are written over; a replaced file keeps
// its permissions.
TEST(LivedecodeInput, TakesAnLnaFile) {
  ScratchFolder dir;
  std::string partial;
  for (int f = 0; f < 3; f++) partial += std::string(1, '\0') + std::string(5, '\xff') + '\0' + std::string(34, '\xff');
  writeFile(dir.path("quiet.raw"), std::string(3200, '\0'));
  for (const std::string &bytes : {std::string(41 * 3, '\x80'), std::string(), partial}) {
    writeFile(dir.path("last.lna"), bytes);
    writeFile(dir.path("all.lna"), bytes);
    const ChildResult run =
        runLivedecode({"-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna"), dir.path("quiet.raw")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.path("all.lna")), "") << "emptied at the start of the run";
  }
  // A file replaced keeps its permissions: a private one stays private.
  ASSERT_EQ(chmod(dir.path("last.lna").c_str(), 0600), 0);
  const ChildResult run = runLivedecode({"-lna_file", dir.path("last.lna"), recording("cards/001.wav")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lnaUtterances(readFile(dir.path("last.lna"))).size(), 1u);
  struct stat status;
  ASSERT_EQ(stat(dir.path("last.lna").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// The same samples give the same stream: as a WAV file named on the command
// line, as a WAV file with an extensible format and a further chunk on
// standard input, headerless on standard input, and as WAV files whose
// writer did not know the data size (0 or 0xFFFFFFFF: read to the end), in
// a file or a pipe.
TEST(LivedecodeInput, WavAndHeaderlessAudioDecodeAlike) {
  const std::string wav = readFile(recording("cards/001.wav"));
  const std::string samples = wavSamples(wav);
  const ChildResult named = runLivedecode({recording("cards/001.wav")});
  ASSERT_EQ(named.status, 0);
  ASSERT_NE(named.out.find("\n0\n"), std::string::npos) << named.out;
  RunOptions extensible;
  extensible.input = wavFile(samples, 16000, 1, 16, 0xFFFE, std::string("LIST\x05\x00\x00\x00INFO!\x00", 14));
  EXPECT_EQ(runLivedecode({}, extensible).out, named.out);
  RunOptions raw;
  raw.input = samples;
  EXPECT_EQ(runLivedecode({}, raw).out, named.out);

  // A writer that streams leaves the data size 0 or 0xFFFFFFFF.
  std::string unsized = wavFile(samples);
  ASSERT_EQ(unsized.compare(36, 4, "data"), 0);
  ScratchFolder dir;
  writeFile(dir.path("unsized.wav"), unsized.replace(40, 4, std::string(4, '\0')));
  EXPECT_EQ(runLivedecode({dir.path("unsized.wav")}).out, named.out);
  RunOptions piped;
  piped.input = unsized.replace(40, 4, std::string(4, '\xFF'));
  EXPECT_EQ(runLivedecode({}, piped).out, named.out);
}

TEST(LivedecodeInput, PrintsTheInstalledPhoneList) {
  const ChildResult run = runLivedecode({"-print_phones"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, readFile(LIVEDECODE_PHONE_LIST));
  EXPECT_EQ(linesOf(run.out).size(), 40u);
}

}  // namespace
