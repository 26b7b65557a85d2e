// lnaconvert on Kaldi archives (a text one written by hand, a binary one
// put together byte by byte by fixtures/write_binary_ark.py), text matrices,
// the three kinds of name list with -merge, -columns and -names_out, long
// utterances, the output file, and every refusal with its message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "npy.h"
#include "npz.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/lna.h"

namespace {

const std::string kProgram = LNACONVERT_PROGRAM;
const std::string kFixtures = LNACONVERT_TESTS_DIR "/fixtures/";

// The bytes of the fixtures' two utterances: byte 0, 24, 48 and 33 stand
// for 0.97938, 0.36031, 0.13253 and 0.25; 16 for 0.5; 255 for 0.
const std::string kTwoUtterances =
    lnaBytesOfUtterances({{{0, 255, 255, 255}, {24, 24, 48, 48}, {33, 33, 33, 33}}, {{16, 16, 255, 255}}});

class Formats : public ::testing::Test {
 protected:
  std::string convert(const std::vector<std::string> &args, const std::string &input = "") {
    const ChildResult r = runProgram(kProgram, args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // Runs with the arguments; expects status 1, nothing on standard output
  // and the message given (after "lnaconvert: ").
  void expectRefusal(const std::vector<std::string> &args, const std::string &message, const std::string &input = "") {
    const ChildResult r = runProgram(kProgram, args, input);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, "lnaconvert: " + message + "\n");
  }
  ScratchFolder work;
};

TEST_F(Formats, KaldiArchivesTextAndBinaryAndTextMatricesGiveTheSameUtterances) {
  EXPECT_TRUE(sameBytes(convert({kFixtures + "two_utterances.ark"}), kTwoUtterances));
  EXPECT_TRUE(sameBytes(convert({kFixtures + "two_utterances_binary.ark"}), kTwoUtterances));
  // Commas, tabs, carriage returns, comments, and two blank lines between
  // the utterances.
  EXPECT_TRUE(sameBytes(convert({kFixtures + "two_utterances.txt"}), kTwoUtterances));
  // From standard input, and named by -from.
  EXPECT_TRUE(
      sameBytes(convert({"-from", "kaldi"}, readFile(kFixtures + "two_utterances_binary.ark")), kTwoUtterances));
  // Kaldi's text writes a one-row matrix on one line, and "nan" and "inf";
  // a log-probability of -inf is a probability of 0.
  EXPECT_TRUE(sameBytes(convert({"-log"}, "u1 [ 0 -inf ]\nu2  [\n -0.6931472 -0.6931472\n -inf 0 ]\n"),
                        lnaBytesOfUtterances({{{0, 255}}, {{16, 16}, {255, 0}}})));
}

TEST_F(Formats, NameListsMatchTheColumnsAndTheViewerGetsTheirNames) {
  // Kaldi's phones.txt: <eps> (id 0) and #0, #1 name no phone.  An input of
  // a column per id from 0 drops the <eps> column; one of a column per
  // phone takes them in the order of their ids.
  const std::string phones = kFixtures + "phones.txt", names = work.path("names");
  const std::string perId = "0 0.6 0.1 0.2 0.1\n0 0.1 0.2 0.3 0.4\n";
  const std::string perPhone = "0.6 0.1 0.2 0.1\n0.1 0.2 0.3 0.4\n";
  const std::string bytes = lnaBytesOfUtterances({{{12, 55, 38, 55}, {55, 38, 28, 21}}});
  EXPECT_TRUE(sameBytes(convert({"-phones", phones, "-names_out", names}, perId), bytes));
  EXPECT_EQ(readFile(names), "AA_B\nAA_E\nB_B\nB_E\n");
  EXPECT_TRUE(sameBytes(convert({"-phones", phones}, perPhone), bytes));
  // -merge sums the positions of a phone: 0.7 and 0.3, 0.3 and 0.7.
  EXPECT_TRUE(sameBytes(convert({"-phones", phones, "-merge", "_", "-names_out", names}, perId),
                        lnaBytesOfUtterances({{{8, 28}, {28, 8}}})));
  EXPECT_EQ(readFile(names), "AA\nB\n");
  // -columns keeps and reorders, by name (after -merge) and by number.
  EXPECT_TRUE(sameBytes(convert({"-phones", phones, "-merge", "_", "-columns", "B,AA,B", "-names_out", names}, perId),
                        lnaBytesOfUtterances({{{28, 8, 28}, {8, 28, 8}}})));
  EXPECT_EQ(readFile(names), "B\nAA\nB\n");
  EXPECT_TRUE(sameBytes(convert({"-columns", "4,2-3", "-names_out", names}, perPhone),
                        lnaBytesOfUtterances({{{55, 55, 38}, {21, 38, 28}}})));
  EXPECT_EQ(readFile(names), "4\n2\n3\n");
  // A CTC vocabulary in JSON names the column of each id; a blank inside a
  // name becomes "_" (the viewer's list is separated by blank space).
  EXPECT_TRUE(sameBytes(convert({"-phones", kFixtures + "vocab.json", "-names_out", names}, perPhone), bytes));
  EXPECT_EQ(readFile(names), "<pad>\na\n_\nb\n");
  // A plain list, one name a column.
  writeFile(work.path("plain"), "sil a\nb c\n");
  convert({"-phones", work.path("plain"), "-names_out", names}, perPhone);
  EXPECT_EQ(readFile(names), "sil\na\nb\nc\n");
}

TEST_F(Formats, UtterancesPastTheViewersLimitAreSplitOrRefused) {
  std::string text;
  for (int f = 0; f < 10000; f++) text += f == 4998 || f == 9997 ? "0 1\n" : "1 0\n";
  const ChildResult r = runProgram(kProgram, {}, text);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "lnaconvert: standard input: utterance 1: 10000 frames, split into 3 utterances of at most 4999 frames "
            "(the most the viewer shows)\n");
  std::vector<std::vector<unsigned char>> piece(4999, {0, 255});
  piece.back() = {255, 0};
  EXPECT_TRUE(sameBytes(r.out, lnaBytesOfUtterances({piece, piece, {{0, 255}, {0, 255}}})));
  // -no_split refuses, and the output file keeps what it held.
  writeFile(work.path("out.lna"), "old");
  expectRefusal({"-no_split", "-o", work.path("out.lna")},
                "standard input: utterance 1: more than the viewer's 4999 frames (without -no_split it is split into "
                "pieces)",
                text);
  EXPECT_EQ(readFile(work.path("out.lna")), "old");
  EXPECT_EQ(work.names(), std::vector<std::string>{"out.lna"});
}

TEST_F(Formats, TheOutputFileIsReplacedWholeWhenItIsDone) {
  const std::string out = work.path("out.lna"), fresh = work.path("new.lna");
  writeFile(out, "old");
  chmod(out.c_str(), 0600);
  convert({"-o", out, kFixtures + "two_utterances.ark"});
  EXPECT_TRUE(sameBytes(readFile(out), kTwoUtterances));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file replaced keeps its permissions";
  convert({"-o", fresh, kFixtures + "two_utterances.ark"});
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a new file, as the user's umask makes it";
  EXPECT_EQ(work.names(), (std::vector<std::string>{"new.lna", "out.lna"}));
  expectRefusal({"-o", work.path("no/such/folder.lna"), kFixtures + "two_utterances.ark"},
                work.path("no/such/folder.lna") + ": cannot create a file in its folder: No such file or directory");
}

TEST_F(Formats, OnlyARegularFileIsReplacedADeviceIsWrittenIntoALinkKept) {
  // A device is written into, never renamed over (as root that would
  // replace /dev/null with a file).
  convert({"-o", "/dev/null", kFixtures + "two_utterances.ark"});
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A link still points where it did, at the file that got the bytes.
  const std::string target = work.path("target.lna"), link = work.path("link.lna");
  writeFile(target, "old");
  ASSERT_EQ(symlink("target.lna", link.c_str()), 0);
  convert({"-o", link, kFixtures + "two_utterances.ark"});
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(sameBytes(readFile(target), kTwoUtterances));
  EXPECT_EQ(work.names(), (std::vector<std::string>{"link.lna", "target.lna"}));
}

TEST_F(Formats, RowsThatDoNotSumToOneAreSaidOncePerUtterance) {
  const ChildResult r = runProgram(kProgram, {}, "0.5 0.5\n0.9 0.3\n0.2 0.2\n\n0.4 0.6\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "lnaconvert: standard input: utterance 1: 2 of 3 frames do not sum to 1 (frame 2: 1.2) (-log reads "
            "natural-log probabilities, as a log-softmax writes them; -logits a model's raw outputs, to which a "
            "softmax is applied)\n");
  EXPECT_EQ(r.out.size(), 4u * 3);
}

TEST_F(Formats, AnArrayTheWrongWayRoundIsSaidSo) {
  // Three classes by two frames: no frame sums to 1, every class does.
  const ChildResult r = runProgram(kProgram, {}, "0.2 0.6 0.9\n0.8 0.4 0.1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "lnaconvert: standard input: utterance 1: 2 of 2 frames do not sum to 1 (frame 1: 1.7), but its columns "
            "do: is it classes by frames? Frames are rows: save its transpose (numpy: a.T)\n");
  // 401 classes of 2 frames: more columns than the viewer draws.
  writeFile(work.path("wide.npy"), npyHeaderBytes({2, 401}) + std::string(2 * 401 * 4, '\0'));
  expectRefusal({work.path("wide.npy")},
                work.path("wide.npy") +
                    ": 401 columns, more than the viewer's 400: keep some with -columns LIST (e.g. -columns 1-40, or "
                    "names of the -phones list), or sum those whose names share a stem with -phones FILE -merge "
                    "SEPARATOR (e.g. -merge _ for AA_B AA_I AA_E); or is it classes by frames, 2 classes of 401 "
                    "frames? Frames are rows: save its transpose (numpy: a.T)");
}

TEST_F(Formats, BadInputIsRefusedWithWhatAndWhere) {
  const std::string ark = kFixtures + "two_utterances.ark";
  // Kaldi archives.
  expectRefusal({},
                "standard input: utt1: a compressed matrix (CM), which is not read here; uncompress the archive "
                "with Kaldi's copy-feats: copy-feats ark:IN.ark ark:OUT.ark",
                std::string("utt1 \0BCM \x01\x02", 12));
  expectRefusal({},
                "standard input: utt1: line 1: a second \"[\" after the matrix: these look like Kaldi "
                "posteriors, pairs of a class and its probability; make them a matrix with post-to-feats",
                "utt1 [ 3 0.5 ] [ 4 1 ]\n");
  expectRefusal({"-from", "kaldi"},
                "standard input: utt1: line 1: the key is followed by \"1 1 2 2\", not a matrix in \"[ ]\" "
                "(alignments, posteriors and other archives are not frames of values)",
                "utt1 1 1 2 2\n");
  expectRefusal({}, "standard input: utt1: line 3: frame 2 has 1 value where the first has 2", "utt1  [\n 1 0\n 1 ]\n");
  expectRefusal({}, "standard input: line 2: 1 value where the utterance's first frame has 2", "0.5 0.5\n1\n");
  expectRefusal({}, "standard input: utt1: line 2: \"0.5x\" is not a number", "utt1  [\n 0.5x 0.5 ]\n");
  expectRefusal({}, "standard input: utt1: line 3: the matrix is not closed with \"]\"", "utt1  [\n 0.5 0.5\n");
  expectRefusal({}, "standard input: utt1: the matrix of 2 by 2 values is cut short",
                std::string("utt1 \0BFM \x04\x02\0\0\0\x04\x02\0\0\0\0\0\0\0", 24));
  expectRefusal({}, "standard input: utt1: the matrix of 2147483647 by 2147483647 values is cut short",
                std::string("utt1 \0BDM \x04\xff\xff\xff\x7f\x04\xff\xff\xff\x7f", 20));
  // Text matrices and values.
  expectRefusal({}, "standard input: line 2: more than the 2 values of the utterance's first frame",
                "1 0\n0.5 0.25 0.25\n");
  expectRefusal({},
                "standard input: utterance 1: frame 2, column 2: nan is not a probability (-log reads "
                "natural-log probabilities, as a log-softmax writes them; -logits a model's raw outputs, to "
                "which a softmax is applied)",
                "1 0\n0 nan\n");
  expectRefusal({"-log"},
                "standard input: utterance 1: frame 1, column 1: 0.5 is not a log-probability (0 or below); "
                "for a model's raw outputs use -logits",
                "0.5 -1\n");
  expectRefusal({"-logits"}, "standard input: utterance 1: frame 1, column 2: inf is not a logit", "1 inf\n");
  expectRefusal({"-logits"},
                "standard input: utterance 1: frame 1, every logit is -inf, which no softmax turns into "
                "probabilities",
                "-inf -inf\n");
  // A value left out between commas is no value at all.
  expectRefusal({}, "standard input: line 2: a value is missing (two commas with none between them)",
                "0.5,0.5\n0.5,,0.5\n");
  expectRefusal({}, "standard input: line 1: a value is missing (a comma after the last)", "0.5,0.5,\n");
  // Names from inside the input are shown with "?" for what would steer
  // the terminal (an escape, a C1 control, a reordering mark), UTF-8 kept.
  expectRefusal({}, "standard input: utt?]0;x?: line 1: \"x\" is not a number", "utt\x1b]0;x\x07 [ x ]\n");
  expectRefusal({}, "standard input: caf\xc3\xa9??: line 1: \"x\" is not a number",
                "caf\xc3\xa9\xc2\x9b\xe2\x80\xae [ x ]\n");
  // Unknown input; utterances of different widths.
  expectRefusal({},
                "standard input: not a NumPy array (.npy, .npz), a Kaldi archive of matrices or a text matrix of "
                "numbers",
                "hello world\n");
  expectRefusal({}, "standard input: empty", "");
  writeFile(work.path("three.txt"), "0.2 0.3 0.5\n");
  expectRefusal({ark, work.path("three.txt")}, work.path("three.txt") + ": utterance 1: 3 columns, but " + ark +
                                                   ": utt_a has 4: an LNA file holds one number of phones");
  // NumPy bytes cut short or damaged.
  const std::string header = npyHeaderBytes({3, 2});
  writeFile(work.path("short.npy"), header + std::string(20, '\0'));
  expectRefusal({work.path("short.npy")},
                work.path("short.npy") + ": is cut short: shape (3, 2) needs more than the 20 bytes after the header");
  std::string archive;
  static std::string *sink;
  sink = &archive;
  NpzWriter writer([](const void *bytes, size_t n) { sink->append(static_cast<const char *>(bytes), n); });
  const std::string data(24, '\0');
  writer.add("logits", header, reinterpret_cast<const unsigned char *>(data.data()), data.size());
  writer.finish();
  const std::string whole = archive;
  std::string named;
  sink = &named;
  NpzWriter escaped([](const void *bytes, size_t n) { sink->append(static_cast<const char *>(bytes), n); });
  escaped.add("\x1b[2J", npyHeaderBytes({1, 2}), reinterpret_cast<const unsigned char *>(data.data()), 4);
  escaped.finish();
  writeFile(work.path("escaped.npz"), named);
  expectRefusal({work.path("escaped.npz")}, work.path("escaped.npz") +
                                                ": ?[2J: is cut short: shape (1, 2) needs more than the 4 bytes "
                                                "after the header");
  archive[archive.size() / 3] ^= 1;
  writeFile(work.path("damaged.npz"), archive);
  expectRefusal({work.path("damaged.npz")}, work.path("damaged.npz") + ": logits: is damaged: its check sum is wrong");
  // The central directory's method (bytes 10 and 11 of its entry) and flags
  // (bytes 8 and 9).
  const size_t entry = whole.find(std::string("PK\x01\x02", 4));
  archive = whole;
  archive[entry + 10] = 12;
  writeFile(work.path("bzip2.npz"), archive);
  expectRefusal({work.path("bzip2.npz")}, work.path("bzip2.npz") +
                                              ": logits: is compressed with zip method 12, not "
                                              "stored or deflated as numpy.savez and "
                                              "numpy.savez_compressed write");
  archive = whole;
  archive[entry + 8] = 1;
  writeFile(work.path("encrypted.npz"), archive);
  expectRefusal({work.path("encrypted.npz")}, work.path("encrypted.npz") + ": logits: is encrypted");
  // Names that do not fit the columns.
  expectRefusal({"-phones", kFixtures + "phones.txt"},
                "standard input: utterance 1: " + kFixtures +
                    "phones.txt (a Kaldi phone list) names 4 phones with ids up to 4, but the input has 3 columns: "
                    "one per phone, or one per id from 0",
                "0.2 0.3 0.5\n");
  expectRefusal({"-phones", kFixtures + "vocab.json"},
                "standard input: utterance 1: " + kFixtures +
                    "vocab.json (a JSON vocabulary) names ids from 0 to 3, but the input has 3 columns: one per id",
                "0.2 0.3 0.5\n");
  expectRefusal({"-columns", "2,x"},
                "standard input: utterance 1: -columns 2,x: \"x\" is not a column number or a "
                "range N-M",
                "0.2 0.3 0.5\n");
  expectRefusal({"-columns", "2-4"}, "standard input: utterance 1: -columns 2-4: \"2-4\" is not within columns 1 to 3",
                "0.2 0.3 0.5\n");
  // Options that do not go together.
  expectRefusal({"-log", "-logits"}, "-log and -logits: the values are one or the other");
  expectRefusal({"-merge", "_"}, "-merge needs the names of the columns: -phones FILE");
  // An empty value given is still told from an option not given, whose
  // usage listing shows an empty value (never "(null)").
  expectRefusal({"-phones", kFixtures + "phones.txt", "-merge", ""}, "-merge: the separator is empty");
  const ChildResult usage = runProgram(kProgram, {"-h"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.out.find("\n    -merge        sum the columns"), std::string::npos) << usage.out;
  EXPECT_EQ(usage.out.find("(null)"), std::string::npos) << usage.out;
  expectRefusal({"-from", "csv"}, "-from csv: not npy, npz, kaldi or text");
  expectRefusal({"-o", "x.lna", "-names_out", "x.lna"},
                "-names_out x.lna: the file of -o; the names need a file of their own");
  expectRefusal({"-to", "npy"}, "-to needs -num_phones N, the phones per frame of the LNA file, from 1 to 400");
  // LNA input of -to, one file.
  expectRefusal({"-to", "text", "-num_phones", "4", ark, ark}, "-to reads one LNA file");
  // A flag byte that is neither 0x00 nor 0x80 is a phone's byte in its
  // place: the wrong number of phones.
  expectRefusal({"-to", "text", "-num_phones", "1"},
                "standard input: frame 2 has the flag byte 0x10, not 0x00 or 0x80: not an LNA file of 1 phone (is "
                "-num_phones right?)",
                std::string("\x00\x10\x10\x80", 4));
  expectRefusal({"-to", "text", "-num_phones", "4"},
                "standard input: 7 bytes, not whole frames of 1 + 4 bytes (is -num_phones right?)",
                "\x80"
                "1234"
                "56");
}

TEST_F(Formats, AnLnaFileWithoutItsLastFlagIsWrittenAndSaidSo) {
  const ChildResult r =
      runProgram(kProgram, {"-to", "text", "-num_phones", "2"}, std::string("\x80\x00\xff\x00\x10\x10", 6));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "lnaconvert: standard input: the last utterance has no end-of-utterance flag; it is written as it "
            "is\n");
  EXPECT_EQ(r.out, "0.9793822 2.37998e-05\n\n0.5028316 0.5028316\n\n");
}

}  // namespace
