// The class names of the input's columns (-phones FILE), in one of three
// shapes, told apart by their content:
//   - a JSON vocabulary as CTC models ship it, {"<pad>": 0, "A": 5, ...}
//     (or a list of names): the name of column id;
//   - a Kaldi phones.txt, lines of a name and its id: <eps> and the
//     disambiguation symbols #0, #1, ... name no phone and are dropped;
//   - a plain list of names separated by blank space (what lnascope reads):
//     the name of each column in order.
#ifndef LNACONVERT_NAMES_H
#define LNACONVERT_NAMES_H

#include <stddef.h>

#include <string>
#include <vector>

struct NameList {
  enum Kind { kPlain, kKaldi, kJson } kind = kPlain;
  std::string label;               // the file, for messages
  std::vector<std::string> names;  // by id; "" where no name is given
  std::vector<bool> dropped;       // by id: <eps> and #n of a Kaldi list
  size_t kept = 0;                 // ids with a name, dropped ones aside
  bool shortened = false;          // a name was cut to 255 bytes
};

// Reads a list from its bytes.  Returns "" or what is wrong with it.
std::string readNameList(const unsigned char *data, size_t size, NameList *list);

// The kind in words, for messages.
const char *nameListKind(const NameList &list);

#endif
