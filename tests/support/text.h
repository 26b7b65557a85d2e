// Text for the tests: bytes shown readably in failure messages, output cut
// into lines, words quoted for the shell.
#ifndef SPEECHKIT_TESTS_SUPPORT_TEXT_H
#define SPEECHKIT_TESTS_SUPPORT_TEXT_H

#include <string>
#include <vector>

// Bytes with control characters made visible (\n, \r, \b, \t, else \xHH).
std::string visible(const std::string &bytes);

// visible(bytes) quoted, then a hex dump of 16 bytes a line.
std::string dump(const std::string &bytes);

// An address as the library's messages print it: lowercase hexadecimal.
std::string hex(const void *p);

// The text's lines, without their newlines.
std::vector<std::string> linesOf(const std::string &text);

// word in single quotes, for sh.
std::string shellQuoted(const std::string &word);

#endif
