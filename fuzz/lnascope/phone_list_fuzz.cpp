// procComLine's phone-name list on arbitrary list bytes.  The first two
// bytes of the input choose numPhones (1 to 400); the rest is the list, held
// in memory and given by its /proc path as -ortho_file, so the command line
// is  lnascope -num_phones N -ortho_file LIST.
// Checked against the list split at whitespace here (start_up_model.h): the
// numPhones names stored (the first numPhones tokens, a long token cut to
// 255 bytes, missing names empty), the warnings on standard error, that
// start-up returns, and a frame store of maxFrames rows of numPhones bytes
// that can all be written (the sanitizer catches a short one).
//
//   phone_list_fuzz -max_len=20000 CORPUS
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "fatal_capture.h"
#include "start_up_model.h"
#include "start_up_run.h"
#include "viewer.h"
#include "viewer_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int wanted = 1 + (data[0] | (data[1] & 1) << 8) % maxNumPhones;
  const uint8_t *list = data + 2;
  const size_t listSize = size - 2;

  int fd = memfd_create("phones", 0);
  if (fd < 0) abort();
  if (listSize > 0 && write(fd, list, listSize) != static_cast<ssize_t>(listSize)) abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const model::Names want = model::splitList(list, listSize, wanted, path);

  std::string words[] = {"lnascope", "-num_phones", std::to_string(wanted), "-ortho_file", path};
  char *argv[] = {&words[0][0], &words[1][0], &words[2][0], &words[3][0], &words[4][0], nullptr};
  int argc = 5;

  std::string message;
  const int status = fuzz::runStartUp(&argc, argv, message);
  close(fd);

  if (status != -1 || argc != 1 || numPhones != wanted) abort();
  if (message != want.warnings) abort();
  for (int i = 0; i < wanted; i++) {
    if (phones[i] == nullptr || want.names[i] != phones[i]) abort();
  }
  for (int f = 0; f < maxFrames; f++) {
    lnaArray[f][0] = 1;
    lnaArray[f][wanted - 1] = 1;
  }
  fuzz::releaseStartUp(wanted);
  return 0;
}
