// Starts and stops the virtual X server that a part's tests share, as a
// ctest fixture:
//   xvfb_fixture start DIR   starts Xvfb on a display it picks itself and
//                            leaves in DIR: display (the display name), pid,
//                            an empty resource file and resource folder
//   xvfb_fixture stop DIR    stops it
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/xvfb.h"

namespace {

int start(const std::string &dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir + "/no-resources");
  writeFile(dir + "/empty-resources", "");
  Xvfb server;
  if (!server.start()) return 1;
  writeFile(dir + "/pid", std::to_string(server.pid()) + "\n");
  writeFile(dir + "/display", server.display() + "\n");
  printf("Xvfb running on %s\n", server.display().c_str());
  server.release();
  return 0;
}

int stop(const std::string &dir) {
  const pid_t pid = atoi(readFile(dir + "/pid").c_str());
  // Only the server this fixture started: a pid reused since is left alone.
  if (pid > 0 && readFile("/proc/" + std::to_string(pid) + "/comm") == "Xvfb\n") {
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 100 && kill(pid, 0) == 0; tries++) usleep(50000);
  }
  unlink((dir + "/pid").c_str());
  unlink((dir + "/display").c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "start") == 0) return start(argv[2]);
  if (argc == 3 && strcmp(argv[1], "stop") == 0) return stop(argv[2]);
  fprintf(stderr, "usage: xvfb_fixture start|stop DIR\n");
  return 2;
}
