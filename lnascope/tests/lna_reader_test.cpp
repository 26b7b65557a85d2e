// readLna on small files written by the tests: what it stores and returns,
// and its messages and exit statuses, byte for byte.  Each read runs in a
// child process, which reports the frames it got on standard output.
#include "lna_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/lna.h"
#include "support/process.h"
#include "support/text.h"
#include "viewer.h"

namespace {

// A frame store of maxFrames rows of numPhones bytes, as the viewer has it.
class Reader : public ::testing::Test {
 protected:
  void use(int phones) {
    numPhones = phones;
    rows_.assign(static_cast<size_t>(maxFrames) * phones, 0xEE);
    pointers_.resize(maxFrames);
    for (int f = 0; f < maxFrames; f++) pointers_[f] = rows_.data() + static_cast<size_t>(f) * phones;
    lnaArray = pointers_.data();
  }
  void TearDown() override {
    lnaArray = nullptr;
    numPhones = 54;
    warn = 0;
    utterance = 1;
    watching = 0;
    lnaFile = "tmp.lna";
  }

  // Reads path in a child; its standard output is the frame count, then the
  // bytes of each frame in hex, one line each.
  ChildResult read(const std::string &path, int warnFlag = 0) {
    lnaFile = path.c_str();
    warn = warnFlag;
    return runInChild([] {
      int n = readLna();
      printf("%d\n", n);
      for (int f = 0; f < n && f < 8; f++) {
        for (int p = 0; p < numPhones; p++) printf("%02x", lnaArray[f][p]);
        printf("\n");
      }
    });
  }

  std::vector<unsigned char> rows_;
  std::vector<unsigned char *> pointers_;
};

struct Case {
  const char *what;
  std::string content;
  int warn;
  std::string out;       // frame count and frames, when the reader returns
  std::string err = "";  // "FILE" stands for the file's path
};

std::string withPath(std::string text, const std::string &path) {
  for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size())) {
    text.replace(at, 4, path);
  }
  return text;
}

TEST_F(Reader, StoresTheFramesOfTheFirstUtteranceOnly) {
  use(3);
  const std::string warning = "Warning: end-of-utterance flag not observed: ";
  const Case cases[] = {
      {"empty file", "", 1, "0\n"},
      {"numPhones bytes: no frame, no message", "\x80\x01\x02", 1, "0\n"},
      {"one flagged frame", lnaRecord(0x80, "\x01\x02\x03"), 0, "1\n010203\n"},
      {"0xFF flags the end too", lnaRecord(0xFF, "\x01\x02\x03") + lnaRecord(0x80, "\x04\x05\x06"), 0, "1\n010203\n"},
      {"0x7F does not", lnaRecord(0x7F, "\x01\x02\x03") + lnaRecord(0x80, "\x04\x05\x06"), 0, "2\n010203\n040506\n"},
      {"second utterance never read",
       lnaRecord(0, std::string(3, '\0')) + lnaRecord(0x80, "\xff\xfe\xfd") + lnaRecord(0x80, "\x07\x07\x07"), 0,
       "2\n000000\nfffefd\n"},
      {"bytes after the flagged frame are ignored, also a cut record",
       lnaRecord(0x80, "\x09\x08\x07") + std::string("\x00\x01", 2), 0, "1\n090807\n",
       "FILE: 6 bytes is not a whole number of 4-byte frames (-num_phones 3); -num_phones 5 fits\n"},
      {"unflagged, warn 0: the frames so far, silently", lnaRecord(0, "\x01\x02\x03") + lnaRecord(0, "\x04\x05\x06"), 0,
       "2\n010203\n040506\n"},
  };
  for (const Case &c : cases) {
    TempFile file(c.content);
    ChildResult r = read(file.path(), c.warn);
    EXPECT_EQ(r.status, 0) << c.what << ": " << visible(r.err);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, withPath(c.err, file.path())) << c.what;
  }

  // With -warn the missing flag is reported, with the end of the file as
  // its cause (not a stale system error).
  TempFile unflagged(lnaRecord(0, "\x01\x02\x03"));
  ChildResult r = read(unflagged.path(), 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n010203\n");
  EXPECT_EQ(r.err, warning + unflagged.path() + ": end of file\n");
}

TEST_F(Reader, ReadsTheFileAfreshEachTime) {
  use(2);
  TempFile file(lnaRecord(0, "\x01\x02"));
  lnaFile = file.path().c_str();
  ChildResult r = runInChild([&] {
    int first = readLna();
    FILE *grow = fopen(file.path().c_str(), "ab");
    fwrite("\x80\x03\x04", 1, 3, grow);
    fclose(grow);
    int second = readLna();
    printf("%d %d %02x%02x\n", first, second, lnaArray[1][0], lnaArray[1][1]);
  });
  EXPECT_EQ(r.out, "1 2 0304\n") << visible(r.err);
}

TEST_F(Reader, AFrameCutShortEndsTheViewerWithItsIndex) {
  use(4);
  const struct {
    std::string content;
    int index;
    std::string size;  // what the size warning says
  } cases[] = {
      // (the first frame is always whole: a file of more than numPhones bytes holds it)
      {lnaRecord(0, "\x01\x02\x03\x04") + lnaRecord(0, "\x01\x02\x03\x04") + lnaRecord(0, "\x05"), 2,
       "12 bytes is not a whole number of 5-byte frames (-num_phones 4); -num_phones 11 fits"},
      {lnaRecord(0, "\x01\x02\x03\x04") + "\x80", 1,  // a flag byte and nothing after it
       "6 bytes is not a whole number of 5-byte frames (-num_phones 4); -num_phones 5 fits"},
  };
  for (const auto &c : cases) {
    TempFile file(c.content);
    ChildResult r = read(file.path(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, file.path() + ": " + c.size + "\n" + "Can't read phones for frame " + std::to_string(c.index) +
                         ":" + file.path() + ": unexpected end of file\n");
  }
}

TEST_F(Reader, HoldsAtMost4999Frames) {
  use(1);
  auto frames = [](int n) {
    std::string bytes;
    for (int f = 0; f < n; f++) bytes += lnaRecord(f + 1 == n ? 0x80 : 0, std::string(1, static_cast<char>(f % 251)));
    return bytes;
  };
  TempFile most(frames(4999));
  lnaFile = most.path().c_str();
  ChildResult r = runInChild([] {
    int n = readLna();
    printf("%d %d\n", n, lnaArray[4998][0]);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "4999 " + std::to_string(4998 % 251) + "\n");

  // the 5000th frame ends the viewer, flagged or not
  for (int n : {5000, 5001}) {
    TempFile tooMany(frames(n));
    r = read(tooMany.path());
    EXPECT_EQ(r.status, 255) << n;
    EXPECT_EQ(r.out, "") << n;
    EXPECT_EQ(r.err, "Inadequate memory allocation, sorry\n") << n;
  }
}

TEST_F(Reader, AFileThatCannotBeOpenedEndsTheViewer) {
  use(54);
  std::string missing = "/nonexistent-folder/x.lna";
  ChildResult r = read(missing);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, missing + ": No such file or directory\n");
}

// Only a regular file is read: a fifo without a writer, an endless device
// and a folder end the viewer at once, without waiting and without an empty
// plot.
TEST_F(Reader, APathThatIsNotARegularFileEndsTheViewer) {
  use(1);
  ScratchFolder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {folder.path(), fifo, std::string("/dev/zero")}) {
    ChildResult r = read(path, 1);
    EXPECT_EQ(r.status, 255) << path;
    EXPECT_FALSE(r.timedOut) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, path + ": Not a regular file\n");
  }
}

struct UtteranceCase {
  const char *what;
  std::string content;
  int utterance;
  int status;
  std::string out, err;  // "FILE" in err stands for the file's path
};

TEST_F(Reader, ShowsTheUtteranceAskedForOrSaysHowManyThereAre) {
  use(2);
  const std::string three = lnaRecord(0, "\x01\x01") + lnaRecord(0x80, "\x02\x02") + lnaRecord(0x80, "\x03\x03") +
                            lnaRecord(0, "\x04\x04") + lnaRecord(0x80, "\x05\x05");
  const std::string one = lnaRecord(0x80, "\x01\x01");
  const std::string cut5 = "FILE: 5 bytes is not a whole number of 3-byte frames (-num_phones 2); -num_phones 4 fits\n";
  const UtteranceCase cases[] = {
      {"the second", three, 2, 0, "1\n0303\n", ""},
      {"the last", three, 3, 0, "2\n0404\n0505\n", ""},
      {"one too many", three, 4, 255, "", "FILE: utterance 4 asked for, only 3 found\n"},
      {"the file ends with the first", one, 2, 255, "", "FILE: utterance 2 asked for, only 1 found\n"},
      {"an empty file holds none", "", 2, 255, "", "FILE: utterance 2 asked for, only 0 found\n"},
      {"an unfinished last one is shown", one + lnaRecord(0, "\x06\x06"), 2, 0, "1\n0606\n",
       "Warning: end-of-utterance flag not observed: FILE: end of file\n"},
      {"and counted", one + lnaRecord(0, "\x06\x06"), 3, 255, "", "FILE: utterance 3 asked for, only 2 found\n"},
      {"a cut record of the one shown", one + "\x80\x07", 2, 1, "",
       cut5 + "Can't read phones for frame 0:FILE: unexpected end of file\n"},
      {"a cut record of one skipped", one + "\x80\x07", 3, 255, "",
       cut5 + "FILE: utterance 3 asked for, only 2 found\n"},
  };
  for (const UtteranceCase &c : cases) {
    TempFile file(c.content);
    utterance = c.utterance;
    ChildResult r = read(file.path(), 1);
    std::string err = withPath(c.err, file.path());
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, err) << c.what;
  }
}

// The 4999 frames are counted per utterance: a longer one before it is
// skipped, not refused.
TEST_F(Reader, HoldsAtMost4999FramesOfEachUtterance) {
  use(1);
  std::string file = std::string(6000 * 2 - 2, '\0') + lnaRecord(0x80, "\x01");
  for (int f = 0; f < 4999; f++) file += lnaRecord(f == 4998 ? 0x80 : 0, "\x02");
  TempFile two(file);
  utterance = 2;
  ChildResult r = read(two.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), "4999\n02\n");
  utterance = 1;
  r = read(two.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Inadequate memory allocation, sorry\n");
}

// While watching, no version of the file ends the viewer: the frame store
// keeps the last complete read, and each problem is said once, again only
// after a change of the file or a complete read in between.
TEST_F(Reader, WhileWatchingAProblemKeepsTheLastCompleteFramesAndIsSaidOnce) {
  use(2);
  ScratchFolder folder;
  const std::string path = folder.path("x.lna");
  lnaFile = path.c_str();
  watching = 1;
  auto put = [&](const std::string &bytes) { writeFile(path, bytes); };
  ChildResult r = runInChild([&] {
    auto show = [](const char *step) {
      int n = readLna();
      printf("%s %d", step, n);
      for (int f = 0; f < n; f++) printf(" %02x%02x", lnaArray[f][0], lnaArray[f][1]);
      printf("\n");
      fflush(stdout);
    };
    show("missing");
    put(lnaRecord(0, "\x01\x02") + lnaRecord(0x80, "\x03\x04"));
    show("whole");
    put(lnaRecord(0, "\x05\x06") + lnaRecord(0, "\x07"));
    show("cut");
    show("cut-again");
    lnaChanged();
    show("cut-changed");
    unlink(path.c_str());
    show("gone");
    utterance = 2;
    put(lnaRecord(0x80, "\x08\x09"));
    show("one-utterance");
    utterance = 1;
    show("whole-again");
    put(lnaRecord(0, "\x05\x06") + lnaRecord(0, "\x07"));
    show("cut-after-whole");
  });
  watching = 0;
  utterance = 1;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "missing 0\n"
            "whole 2 0102 0304\n"
            "cut 2 0102 0304\n"
            "cut-again 2 0102 0304\n"
            "cut-changed 2 0102 0304\n"
            "gone 2 0102 0304\n"
            "one-utterance 2 0102 0304\n"
            "whole-again 1 0809\n"
            "cut-after-whole 1 0809\n");
  // The size warning is said once for each version of the file.
  const std::string cut = "Can't read phones for frame 1:" + path + ": unexpected end of file\n";
  const std::string size =
      path + ": 5 bytes is not a whole number of 3-byte frames (-num_phones 2); -num_phones 4 fits\n";
  EXPECT_EQ(r.err, path + ": No such file or directory\n" + size + cut + size + cut + path +
                       ": No such file or directory\n" + path + ": utterance 2 asked for, only 1 found\n" + size + cut);
}

}  // namespace

namespace {

// The last utterance is the one the file ends in: the flagged last one, or
// the records after the last flag (a file still being written), shown like
// any other.  The count of utterances includes that unfinished one.
TEST_F(Reader, TheLastUtteranceIsTheOneTheFileEndsIn) {
  use(2);
  const struct {
    const char *what;
    std::string content;
    std::string out;  // frames, then "shown of count"
  } cases[] = {
      {"flagged", lnaRecord(0x80, "\x01\x01") + lnaRecord(0, "\x02\x02") + lnaRecord(0x80, "\x03\x03"),
       "2 0202 0303 / 2 of 2"},
      {"unfinished", lnaRecord(0x80, "\x01\x01") + lnaRecord(0x80, "\x02\x02") + lnaRecord(0, "\x04\x04"),
       "1 0404 / 3 of 3"},
      {"the only one, unfinished", lnaRecord(0, "\x05\x05") + lnaRecord(0, "\x06\x06"), "2 0505 0606 / 1 of 1"},
      {"an empty file holds none", "", "0 / 0 of 0"},
  };
  for (const auto &c : cases) {
    TempFile file(c.content);
    lnaFile = file.path().c_str();
    utterance = lastUtterance;
    ChildResult r = runInChild([] {
      int n = readLna();
      printf("%d", n);
      for (int f = 0; f < n; f++) printf(" %02x%02x", lnaArray[f][0], lnaArray[f][1]);
      printf(" / %d of %d", lnaUtteranceShown(), lnaUtteranceCount());
    });
    EXPECT_EQ(r.status, 0) << c.what << visible(r.err);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// A 40-phone file read with the default 54 phones: its size gives it away,
// or, when it happens to be a whole number of 55-byte records, its flag
// bytes do, as long as another count fits them.  The warning names the
// count that fits, once for each version of the file, and the file is read
// as it is.
TEST_F(Reader, AFileOfAnotherPhoneCountIsSaidOnceWithTheCountThatFits) {
  use(54);
  auto fortyPhones = [](int frames, int leaderOfFrame53) {
    std::string bytes;
    for (int f = 0; f < frames; f++) {
      std::string phones(40, '\xff');
      phones[f == 53 ? leaderOfFrame53 : f % 40] = '\0';
      bytes += lnaRecord(f + 1 == frames ? 0x80 : 0, phones);
    }
    return bytes;
  };
  const struct {
    const char *what;
    std::string content;
    std::string warning;  // after "FILE: "
  } cases[] = {
      {"13448 bytes", fortyPhones(328, 0),
       "13448 bytes is not a whole number of 55-byte frames (-num_phones 54); -num_phones 40 fits"},
      // 55 frames of 41 bytes are 41 records of 55: the first "utterance"
      // ends at the 255 in the second record's flag byte, and the last
      // record's flag byte is a phone's 0
      {"2255 bytes", fortyPhones(55, 26),
       "with 55-byte frames (-num_phones 54) the first utterance ends after 2 frames and the last frame ends none, as "
       "if flag bytes were phone bytes; -num_phones 40 fits"},
      // the same with an improbable phone's 255 in the last record's flag
      // byte, as a recogniser writes most bytes: it ends "utterances" all
      // over, and only the flag bytes that are not flags tell
      {"2255 bytes, ending in a 255", fortyPhones(55, 0),
       "with 55-byte frames (-num_phones 54) the flag byte of frame 2 is 0xff, not 0x00 or 0x80, as if flag bytes "
       "were phone bytes; -num_phones 40 fits"},
  };
  for (const auto &c : cases) {
    TempFile file(c.content);
    lnaFile = file.path().c_str();
    ChildResult r = runInChild([&] {
      printf("%d", readLna());
      printf(" %d", readLna());  // the same version: nothing more to say
      FILE *again = fopen(file.path().c_str(), "r+b");
      fputc(0, again);  // rewritten in place: another version
      fclose(again);
      utimensat(AT_FDCWD, file.path().c_str(), nullptr, 0);
      printf(" %d", readLna());
    });
    const std::string warning = file.path() + ": " + c.warning + "\n";
    EXPECT_EQ(r.err, warning + warning) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "2 2 2") << c.what;  // two frames, read as ever
  }
}

}  // namespace
