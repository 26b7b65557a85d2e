// What a path names, told by the file rather than by the path's spelling, so
// that lnaconvert can refuse to write over a file it reads before it writes
// anything: an existing file by its device and inode (a symbolic link to
// it, "./x", "dir/../x" and a hard link all name the same file), and a file
// yet to be made by the folder it would be made in and its name there.
#ifndef LNACONVERT_FILE_IDENTITY_H
#define LNACONVERT_FILE_IDENTITY_H

#include <sys/types.h>

#include <string>

struct FileIdentity {
  bool known = false;   // false: nothing to compare (a pipe, a terminal, a missing folder)
  bool exists = false;  // an existing file: device and inode; else the folder's and name
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
};

// The path with its symbolic links followed as far as they lead, the last
// one dangling or not (a relative target is taken from the link's folder).
std::string followLinks(const std::string &path);

// What path names when read ("-": standard input).
FileIdentity inputIdentity(const char *path);

// What path names when written ("-": standard output): the file that the
// output replaces, links followed; a device or a fifo is no file that can be
// destroyed and is not known.
FileIdentity outputIdentity(const char *path);

bool sameFile(const FileIdentity &a, const FileIdentity &b);

#endif
