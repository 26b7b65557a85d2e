// The lnascope program on the virtual display with the files it is given:
// which utterance it shows, how a watching viewer lives through a file that
// is missing or cut short, and paths that are not regular files.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "plot_model.h"
#include "support/files.h"
#include "support/process.h"
#include "support/text.h"
#include "x_session.h"

namespace {

const int phones = 54;

// A folder of the test's own holding the LNA file, and a viewer on it.
class FileProgram : public ::testing::Test {
 protected:
  ~FileProgram() override { program.reset(); }

  void start(std::vector<std::string> args) {
    ASSERT_TRUE(x.waitForNoViewer()) << "a viewer of an earlier test is still on the screen";
    args.insert(args.end(), {"-ortho_file", list.path(), "-lna_file", lna});
    program = std::make_unique<Running>(viewerProgram, args);
    ASSERT_TRUE(x.findViewer(w)) << "no viewer window appeared";
  }

  void replace(const std::vector<Frame> &frames) {
    writeFile(folder + "/next.lna", lnaBytes(frames));
    ASSERT_EQ(rename((folder + "/next.lna").c_str(), lna.c_str()), 0);
  }

  // Waits until the plot shows the frames; "" or how it differs.
  std::string awaitPlot(const std::vector<Frame> &frames, double seconds = 5) {
    Picture expected = modelPlot(Settings{}, frames);
    std::string difference;
    double deadline = monotonicSeconds() + seconds;
    do {
      difference = pictureDifference(expected, readPicture(x.display(), w.data));
      if (difference.empty()) break;
      usleep(20000);
    } while (monotonicSeconds() < deadline);
    return difference;
  }

  XClient x;
  TempFile list{numberedList(phones)};
  ScratchFolder scratch;
  const std::string folder = scratch.path(), lna = scratch.path("now.lna");
  std::unique_ptr<Running> program;
  ViewerWindows w{};
};

TEST_F(FileProgram, UtteranceNShowsTheNthUtterance) {
  std::vector<Frame> first = randomFrames(40, phones, 1), second = randomFrames(70, phones, 2);
  writeFile(lna, lnaBytes(first) + lnaBytes(second) + lnaBytes(randomFrames(9, phones, 3)));
  start({"-utterance", "2"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(awaitPlot(second), "");
}

// Missing at the start, then published by rename, rewritten in place with a
// frame cut short, published again: the viewer stays, keeps its last
// complete picture and says each problem once.
TEST_F(FileProgram, AWatchingViewerLivesThroughAMissingFileAndACutFrame) {
  start({"-watch"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(awaitPlot({}), "");

  std::vector<Frame> one = randomFrames(30, phones, 4), two = randomFrames(80, phones, 5);
  replace(one);
  EXPECT_EQ(awaitPlot(one), "");

  writeFile(lna, lnaBytes(two).substr(0, 3 * 55 + 20));
  usleep(300000);
  EXPECT_EQ(awaitPlot(one, 0), "");
  EXPECT_FALSE(program->exited());

  replace(two);
  EXPECT_EQ(awaitPlot(two), "");

  x.click(w.quit);
  ChildResult r = program->finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, lna + ": No such file or directory\n" + lna +
                       ": 185 bytes is not a whole number of 55-byte frames (-num_phones 54); -num_phones 184 fits\n"
                       "Can't read phones for frame 3:" +
                       lna + ": unexpected end of file\n");
}

TEST(FileProgramExits, PathsThatAreNotRegularFilesAndMissingUtterancesEndTheViewer) {
  TempFile list(numberedList(phones));
  TempFile twoUtterances(lnaBytes(randomFrames(3, phones, 6)) + lnaBytes(randomFrames(2, phones, 7)));
  const std::string fifo = testXDir() + "/lna-fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string noFolder = testXDir() + "/no-such-folder";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-lna_file", fifo}, fifo + ": Not a regular file\n"},
      {{"-ortho_file", fifo, "-watch"}, fifo + ": Not a regular file\n"},  // the leftmost list counts
      {{"-lna_file", "/dev/zero"}, "/dev/zero: Not a regular file\n"},
      {{"-lna_file", testXDir()}, testXDir() + ": Not a regular file\n"},
      {{"-lna_file", twoUtterances.path(), "-utterance", "3"},
       twoUtterances.path() + ": utterance 3 asked for, only 2 found\n"},
      {{"-lna_file", noFolder + "/x.lna", "-watch"}, "Can't watch " + noFolder + ": No such file or directory\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-ortho_file", list.path()});
    ChildResult r = runProgram(viewerProgram, args);
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_FALSE(r.timedOut) << shown;
    EXPECT_EQ(r.status, 255) << shown << visible(r.err);
    EXPECT_EQ(visible(r.err), visible(c.err)) << shown;
  }
  unlink(fifo.c_str());
}

}  // namespace
