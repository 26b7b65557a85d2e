/*
 * Implements the test file helpers: whole files read and written, a temporary file and a scratch
 * folder, both created under the folder temporaryFolder picks and removed again by their
 * destructors. TempFile gets a fresh name from mkstemp and then fills it through writeFile;
 * ScratchFolder::names goes through folderNames and copies the sorted set into a vector.
 */
#include "support/files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string temporaryFolder() {
  const char *tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so a path never begins with a bare "/speechkit-test".
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

std::string readFile(const std::string &path) {
  // A file that cannot be opened leaves the stream failed; nothing is copied from it, so the
  // result is the empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // The check follows close so that a failure flushing the last bytes also throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

TempFile::TempFile(const std::string &content) {
  std::string name = temporaryFolder() + "/speechkit-test-XXXXXX";
  // mkstemp replaces the X's in place, hence the string's own buffer; the descriptor is only
  // needed to create the file and is closed before writeFile reopens it.
  const int fd = mkstemp(&name[0]);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  path_ = name;
  writeFile(path_, content);
}

TempFile::~TempFile() {
  unlink(path_.c_str());
}

ScratchFolder::ScratchFolder() {
  std::string pattern = temporaryFolder() + "/speechkit-test.XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> folderNames(const std::string &path) {
  std::set<std::string> names;
  std::error_code error;
  // On error the iterator starts at its end, so an unreadable folder gives an empty set; the
  // iterator never yields . or ..
  for (const auto &entry : std::filesystem::directory_iterator(path, error)) names.insert(entry.path().filename());
  return names;
}

std::vector<std::string> ScratchFolder::names() const {
  const std::set<std::string> names = folderNames(path_);
  return std::vector<std::string>(names.begin(), names.end());
}
