// Files for the tests: whole files read and written, a temporary file and a
// scratch folder that remove themselves.
#ifndef SPEECHKIT_TESTS_SUPPORT_FILES_H
#define SPEECHKIT_TESTS_SUPPORT_FILES_H

#include <set>
#include <string>
#include <vector>

// The whole contents of a file (empty when it cannot be read).
std::string readFile(const std::string &path);

// Makes the file hold exactly bytes; throws std::runtime_error when it
// cannot be written.
void writeFile(const std::string &path, const std::string &bytes);

// The names in a folder (not . and ..), sorted; none when it cannot be read.
std::set<std::string> folderNames(const std::string &path);

// A temporary file holding content; removed by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string &content = "");
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// A fresh folder (under TMPDIR, else /tmp), removed with everything in it by
// the destructor.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::string &path() const { return path_; }
  std::string path(const std::string &name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

#endif
