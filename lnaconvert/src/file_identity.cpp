/*
 * Turns a path into a FileIdentity so that two paths can be compared by the file they reach. An
 * existing path gives its device and inode. For a path with nothing at its end, outputIdentity
 * first follows the links itself, so a dangling link gives the folder where the file would be made
 * and the name it would have there. sameFile matches two identities only when both are known and
 * both are of the same kind.
 */
#include "file_identity.h"

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity ofStat(const struct stat &st) {
  FileIdentity id;
  // A pipe, terminal or device still gets its device and inode, but it is marked not known, so
  // sameFile never matches it.
  id.known = S_ISREG(st.st_mode);
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

}  // namespace

std::string followLinks(const std::string &path) {
  std::string p = path;
  // As many links as the system follows before it says ELOOP.
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char target[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
    if (n <= 0) return p;
    target[n] = '\0';
    const size_t slash = p.rfind('/');
    // A relative target is joined to the link's own folder: the link "d/l" pointing to "x" becomes
    // "d/x", and an absolute target replaces the path whole.
    p = target[0] == '/' || slash == std::string::npos ? std::string(target) : p.substr(0, slash + 1) + target;
  }
  return p;
}

FileIdentity inputIdentity(const char *path) {
  struct stat st;
  const int status = strcmp(path, "-") == 0 ? fstat(STDIN_FILENO, &st) : stat(path, &st);
  return status == 0 ? ofStat(st) : FileIdentity();
}

FileIdentity outputIdentity(const char *path) {
  struct stat st;
  if (strcmp(path, "-") == 0) return fstat(STDOUT_FILENO, &st) == 0 ? ofStat(st) : FileIdentity();
  const std::string target = followLinks(path);
  if (stat(target.c_str(), &st) == 0) return ofStat(st);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  FileIdentity id;
  if (stat(folder.c_str(), &st) != 0) return id;
  id.known = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.name = slash == std::string::npos ? target : target.substr(slash + 1);
  return id;
}

bool sameFile(const FileIdentity &a, const FileIdentity &b) {
  return a.known && b.known && a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}
