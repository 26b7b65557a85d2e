// lnaconvert on arrays that NumPy itself wrote (make_arrays.py, run with
// Debian's python3-numpy): every byte order, memory order and float type,
// .npz archives stored and deflated, arrays appended to one file, against
// the bytes worked out by brute force in Python; and LNA files back into
// arrays that NumPy reads, and round trips that give the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/files.h"

namespace {

// Both paths come from macros the build defines: the program under test and the Python interpreter
// that has NumPy.
const std::string kProgram = LNACONVERT_PROGRAM;
const std::string kPython = DEBIAN_PYTHON;

// Arrays written once per suite by make_arrays.py, checked against LNA bytes the same script
// wrote, plus a fresh scratch folder for each test's own outputs.
class NumPy : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. A failure of the script is only recorded in made, so
  // each test then stops in SetUp with one clear message, and Python's standard error is printed
  // here once.
  static void SetUpTestSuite() {
    arrays = new ScratchFolder;
    const ChildResult r = runProgram(kPython, {LNACONVERT_TESTS_DIR "/make_arrays.py", arrays->path()});
    made = r.status == 0;
    if (!made) fprintf(stderr, "make_arrays.py failed (python3-numpy?): %s\n", r.err.c_str());
  }
  // Deleting the folder removes every array the script wrote.
  static void TearDownTestSuite() {
    delete arrays;
    arrays = nullptr;
  }
  // Every test needs the script's arrays, so none runs without them.
  void SetUp() override { ASSERT_TRUE(made) << "NumPy did not write the test arrays"; }

  // The path of a file the script wrote into the shared folder.
  static std::string in(const std::string &name) { return arrays->path(name); }

  // Converts with the arguments given; expects success and returns the LNA.
  std::string convert(std::vector<std::string> args, const std::string &input = "") {
    // The input string is given to the program as standard input. Failures are EXPECTs, not
    // ASSERTs, so the output is still returned and the byte comparison that follows fails as well.
    const ChildResult r = runProgram(kProgram, args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }

  // Shared by every test of the suite; created in SetUpTestSuite and deleted in TearDownTestSuite.
  static ScratchFolder *arrays;
  static bool made;
  // A member, so each test gets its own empty folder, removed when the test ends.
  ScratchFolder work;
};

ScratchFolder *NumPy::arrays = nullptr;
bool NumPy::made = false;

// Nine files hold the same values in different byte orders, memory orders and float widths, so
// each must give exactly the bytes of one.lna.
TEST_F(NumPy, EveryLayoutNumPyWritesGivesTheBytesOfItsValuesBins) {
  const std::string one = readFile(in("one.lna"));
  // 37 frames of 24 bytes each: one flag byte and 23 class bytes, as the check script below reads
  // them.
  ASSERT_EQ(one.size(), 37u * 24);
  for (const char *name : {"le_f4_c", "be_f4_c", "le_f8_c", "be_f8_c", "le_f4_fortran", "be_f4_fortran",
                           "le_f8_fortran", "be_f8_fortran", "batch_of_one"}) {
    // With no -o, the LNA comes back on standard output.
    EXPECT_TRUE(sameBytes(convert({in(std::string(name) + ".npy")}), one)) << name;
  }
  // Through -o, and from standard input (a pipe, copied aside first).
  convert({"-o", work.path("out.lna"), in("be_f8_fortran.npy")});
  EXPECT_TRUE(sameBytes(readFile(work.path("out.lna")), one));
  // With no file named, the program reads standard input.
  EXPECT_TRUE(sameBytes(convert({}, readFile(in("le_f4_c.npy"))), one));
  // "-" names standard input explicitly, and -from npy gives its format.
  EXPECT_TRUE(sameBytes(convert({"-from", "npy", "-"}, readFile(in("be_f4_c.npy"))), one));
}

// Each array becomes one utterance, so a three-member archive gives three utterances and a file of
// two appended arrays gives two.
TEST_F(NumPy, ArchivesAndAppendedArraysAreAnUtteranceEach) {
  const std::string three = readFile(in("three.lna"));
  // A stored archive and a deflated archive must give the same bytes.
  EXPECT_TRUE(sameBytes(convert({in("three.npz")}), three));
  EXPECT_TRUE(sameBytes(convert({in("three_compressed.npz")}), three));
  EXPECT_TRUE(sameBytes(convert({in("appended.npy")}), readFile(in("two.lna"))));
  // Several inputs follow one another.
  EXPECT_TRUE(sameBytes(convert({in("le_f4_c.npy"), in("three_compressed.npz")}), readFile(in("one.lna")) + three));
}

// The expected bytes are the program's own conversion of the plain probabilities. The -log and
// -logits inputs must quantise to exactly those bytes.
TEST_F(NumPy, LogProbabilitiesAndLogitsGiveTheBytesOfTheirProbabilities) {
  const std::string expected = convert({in("probabilities.npy")});
  ASSERT_EQ(expected.size(), 37u * 24);
  EXPECT_TRUE(sameBytes(convert({"-log", in("log.npy")}), expected));
  EXPECT_TRUE(sameBytes(convert({"-logits", in("logits.npy")}), expected));
}

// LNA goes out to .npy, .npz and text. NumPy then checks those files, and each one must convert
// back to the original LNA bytes.
TEST_F(NumPy, LnaFilesGoBackToArraysThatNumPyReadsAndComeBackTheSame) {
  const std::string three = readFile(in("three.lna"));
  writeFile(work.path("three.lna"), three);
  writeFile(work.path("one.lna"), readFile(in("one.lna")));
  // One utterance: an .npy, here on standard output; several: an .npz.
  writeFile(work.path("one.npy"), convert({"-to", "npy", "-num_phones", "23", work.path("one.lna")}));
  convert({"-to", "npy", "-num_phones", "23", "-o", work.path("three.npz"), work.path("three.lna")});
  convert({"-to", "text", "-num_phones", "23", "-o", work.path("three.txt"), work.path("three.lna")});
  // The script decodes each LNA byte b as exp(-(b+0.5)/24) in float32, with column 0 as the flag.
  // For example, byte 0 gives exp(-0.5/24), about 0.979. The .npy and .npz values must equal these
  // exactly, and the text within a relative 1e-6.
  const ChildResult check = runProgram(kPython, {"-c", R"(
import sys
import numpy as np
folder = sys.argv[1]
def values(lna, phones):
    b = np.frombuffer(open(lna, 'rb').read(), dtype=np.uint8).reshape(-1, phones + 1)
    return np.exp(-(b[:, 1:].astype(np.float64) + 0.5) / 24).astype(np.float32), b[:, 0]
one, _ = values(folder + '/one.lna', 23)
a = np.load(folder + '/one.npy')
assert a.dtype == np.float32 and a.shape == (37, 23) and (a == one).all(), (a.dtype, a.shape)
three, flags = values(folder + '/three.lna', 23)
z = np.load(folder + '/three.npz')
assert z.files == ['arr_0', 'arr_1', 'arr_2'], z.files
assert [z[k].shape for k in z.files] == [(37, 23), (20, 23), (4, 23)]
assert (np.concatenate([z[k] for k in z.files]) == three).all()
t = np.loadtxt(folder + '/three.txt', dtype=np.float32)
assert np.allclose(t, three, rtol=1e-6, atol=0)
print('ok')
)",
                                                 work.path()});
  // The script exits non-zero on a failed assert and prints "ok" only when every check passes.
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "ok\n");
  // Round trips: each written file must convert back to the bytes it came from.
  EXPECT_TRUE(sameBytes(convert({work.path("one.npy")}), readFile(in("one.lna"))));
  EXPECT_TRUE(sameBytes(convert({work.path("three.npz")}), three));
  EXPECT_TRUE(sameBytes(convert({work.path("three.txt")}), three));
  // An .npy holds one array: several utterances are refused for that name.
  const ChildResult r =
      runProgram(kProgram, {"-to", "npy", "-num_phones", "23", "-o", work.path("x.npy"), work.path("three.lna")});
  // Three utterances cannot go to one .npy. The message suggests the same name with .npz, so x.npy
  // becomes x.npz.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnaconvert: " + work.path("three.lna") + ": 3 utterances, which an .npz holds: name the output " +
                       work.path("x") + ".npz\n");
}

// One refused input file and the error message it must produce.
struct Refusal {
  const char *file;
  std::string message;  // after "lnaconvert: FOLDER/"
};

TEST_F(NumPy, ArraysThatAreNotFramesOfProbabilitiesAreRefusedSayingWhatTheyHold) {
  // Each case is an array NumPy wrote that is not frames of probabilities: the wrong value type,
  // the wrong number of dimensions, no frames, records, too many columns, or a negative value.
  const std::vector<Refusal> cases = {
      {"int64.npy", "int64.npy: holds int64 values ('<i8'), not float32 or float64 (numpy: a.astype(numpy.float32))"},
      {"float16.npy",
       "float16.npy: holds float16 values ('<f2'), not float32 or float64 (numpy: a.astype(numpy.float32))"},
      {"vector.npy",
       "vector.npy: holds a 1-D array of shape (40,), not frames by classes (2-D, or 3-D with a first "
       "dimension of 1)"},
      {"batch.npy",
       "batch.npy: holds a 3-D array of shape (2, 5, 4), not frames by classes (2-D, or 3-D with a "
       "first dimension of 1)"},
      {"no_frames.npy", "no_frames.npy: holds no frames (shape (0, 40))"},
      {"structured.npy", "structured.npy: holds a structured array (records of named fields), not a matrix of numbers"},
      {"wide.npy",
       "wide.npy: 401 columns, more than the viewer's 400: keep some with -columns LIST (e.g. -columns "
       "1-40, or names of the -phones list), or sum those whose names share a stem with -phones FILE "
       "-merge SEPARATOR (e.g. -merge _ for AA_B AA_I AA_E)"},
      {"negative.npy",
       "negative.npy: frame 2, column 3: -0.5 is not a probability (-log reads natural-log "
       "probabilities, as a log-softmax writes them; -logits a model's raw outputs, to which a softmax "
       "is applied)"},
  };
  // Output goes to -o inside the test's own folder, so any file left after a refusal shows up in
  // the empty-folder check below.
  for (const Refusal &c : cases) {
    const ChildResult r = runProgram(kProgram, {"-o", work.path("out.lna"), in(c.file)});
    EXPECT_EQ(r.status, 1) << c.file;
    // Each message starts with the input's full path, which is the shared folder plus the file
    // name.
    EXPECT_EQ(r.err, "lnaconvert: " + arrays->path() + "/" + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  // Nothing is left behind: no output, no temporary file.
  EXPECT_EQ(work.names(), std::vector<std::string>{});
}

}  // namespace
