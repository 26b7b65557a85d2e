// The lnascope program's pictures: -snapshot FILE.png and the key s give,
// pixel for pixel, what xwd reads from the same window; a picture that
// cannot be written is said (and ends -snapshot with status 255).  Also the
// warning of a file written with another number of phones, said once.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/keysym.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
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

// Pixels as red, green and blue bytes, row after row.
struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
  bool operator==(const Rgb &o) const { return width == o.width && height == o.height && bytes == o.bytes; }
};

Rgb readPng(const std::string &path) {
  Rgb picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.bytes.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr) == 0) return Rgb();
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// The window as xwd reads it (without its border), through xwdtopnm (a
// binary PPM).
Rgb xwdCapture(Window w) {
  Rgb picture;
  std::string command = "xwd -silent -nobdrs -id " + std::to_string(w) + " | xwdtopnm 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return picture;
  int maxValue = 0;
  if (fscanf(pipe, "P6 %d %d %d", &picture.width, &picture.height, &maxValue) == 3 && maxValue == 255) {
    fgetc(pipe);  // the one blank after the header
    picture.bytes.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    if (fread(picture.bytes.data(), 1, picture.bytes.size(), pipe) != picture.bytes.size()) picture = Rgb();
  } else {
    picture = Rgb();
  }
  pclose(pipe);
  return picture;
}

std::string firstDifference(const Rgb &a, const Rgb &b) {
  if (a.width != b.width || a.height != b.height) return ": another size";
  int count = 0, first = -1;
  for (size_t i = 0; i < a.bytes.size(); i += 3) {
    if (a.bytes[i] != b.bytes[i] || a.bytes[i + 1] != b.bytes[i + 1] || a.bytes[i + 2] != b.bytes[i + 2]) {
      if (first < 0) first = static_cast<int>(i / 3);
      count++;
    }
  }
  if (count == 0) return "";
  return ": " + std::to_string(count) + " pixels, first at (" + std::to_string(first % a.width) + ", " +
         std::to_string(first / a.width) + ")";
}

bool waitForFile(const std::string &path, double seconds = 5) {
  double deadline = monotonicSeconds() + seconds;
  while (access(path.c_str(), F_OK) != 0) {
    if (monotonicSeconds() > deadline) return false;
    usleep(20000);
  }
  usleep(100000);  // written whole
  return true;
}

class Pictures : public ::testing::Test {
 protected:
  ~Pictures() override { program.reset(); }

  std::vector<std::string> arguments(const std::vector<Frame> &frames, std::vector<std::string> more) {
    writeFile(folder + "/now.lna", lnaBytes(frames));
    more.insert(more.end(), {"-geometry", "+0+0", "-ortho_file", list.path(), "-lna_file", folder + "/now.lna"});
    return more;
  }

  XClient x;
  TempFile list{numberedList(54)};
  ScratchFolder scratch;
  const std::string folder = scratch.path();
  std::unique_ptr<Running> program;
  ViewerWindows w{};
};

TEST_F(Pictures, SnapshotAndTheKeySGiveWhatXwdReadsFromTheWindow) {
  const std::vector<std::string> args = arguments(randomFrames(120, 54, 9), {"-draw_seg", "-colour"});
  std::vector<std::string> once = args;
  once.insert(once.begin(), {"-snapshot", folder + "/shot.png"});
  ASSERT_TRUE(x.waitForNoViewer());
  x.movePointerAway();  // no button lit up under it
  ChildResult r = runProgram(viewerProgram, once);
  EXPECT_EQ(r.status, 0) << visible(r.err);
  EXPECT_EQ(r.err, "");
  const Rgb snapshot = readPng(folder + "/shot.png");
  ASSERT_GT(snapshot.width, 0) << "no picture";

  std::vector<std::string> live = args;
  live.insert(live.begin(), {"-xrm", "*snapshotFile: " + folder + "/s.png"});
  program = std::make_unique<Running>(viewerProgram, live);
  ASSERT_TRUE(x.findViewer(w));
  x.movePointerAway();
  usleep(300000);  // drawn
  const Rgb captured = xwdCapture(w.shell);
  EXPECT_EQ(captured.width, x.geometry(w.shell).width);
  EXPECT_TRUE(snapshot == captured) << "-snapshot differs from xwd" << firstDifference(snapshot, captured);

  // s with the pointer on the plot: the readout says something, but the
  // picture leaves it out
  x.movePointer(w.data, 100, 100);
  x.pressKey(XK_s);
  ASSERT_TRUE(waitForFile(folder + "/s.png"));
  const Rgb saved = readPng(folder + "/s.png");
  EXPECT_TRUE(saved == captured) << "s differs from xwd" << firstDifference(saved, captured);
  x.movePointerAway();
  EXPECT_FALSE(program->exited());
  ChildResult end = program->stop();
  EXPECT_EQ(end.err, "");
}

TEST_F(Pictures, APictureThatCannotBeWrittenIsSaid) {
  const std::string nowhere = folder + "/no-such-folder/x.png";
  std::vector<std::string> args = arguments(randomFrames(10, 54, 1), {"-snapshot", nowhere});
  ASSERT_TRUE(x.waitForNoViewer());
  ChildResult r = runProgram(viewerProgram, args);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Can't write " + nowhere + ": No such file or directory\n");

  // s: said, and the viewer goes on
  args = arguments(randomFrames(10, 54, 1), {"-xrm", "*snapshotFile: " + nowhere});
  program = std::make_unique<Running>(viewerProgram, args);
  ASSERT_TRUE(x.findViewer(w));
  x.movePointer(w.data, 10, 10);
  x.pressKey(XK_s);
  usleep(300000);
  EXPECT_FALSE(program->exited());
  x.movePointerAway();
  ChildResult end = program->stop();
  EXPECT_EQ(end.err, "Can't write " + nowhere + ": No such file or directory\n");
}

// Forty phones a frame, read as the default 54: said once, however often
// the file is drawn.
TEST_F(Pictures, AFileOfAnotherPhoneCountIsSaidOnce) {
  std::vector<std::string> args = arguments(randomFrames(328, 40, 4), {});
  ASSERT_TRUE(x.waitForNoViewer());
  program = std::make_unique<Running>(viewerProgram, args);
  ASSERT_TRUE(x.findViewer(w));
  x.click(w.getLna);
  x.click(w.getLna);
  usleep(200000);
  ChildResult end = program->stop();
  EXPECT_EQ(end.err, folder +
                         "/now.lna: 13448 bytes is not a whole number of 55-byte frames (-num_phones 54); "
                         "-num_phones 40 fits\n");
}

}  // namespace
