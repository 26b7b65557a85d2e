/*
 * Turns raw bytes into text a test message can show, and splits or quotes strings; each function
 * stands alone and returns a new value, with visible supplying the quoted first line of dump.
 */
#include "support/text.h"

#include <stdint.h>
#include <stdio.h>

std::string visible(const std::string &bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    // The named escapes are checked first, so those four bytes never reach the hex branch; 0x1b,
    // for example, becomes \x1b.
    const char *name = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\b' ? "\\b" : c == '\t' ? "\\t" : nullptr;
    if (name != nullptr) {
      shown += name;
    } else if (c < 0x20 || c == 0x7f) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string dump(const std::string &bytes) {
  std::string text = "\"" + visible(bytes) + "\"\n";
  for (size_t i = 0; i < bytes.size(); i += 16) {
    char line[80];
    // The offset has at least four hex digits; the second row of a 20-byte input starts "  0010:".
    int used = snprintf(line, sizeof line, "  %04zx:", i);
    for (size_t j = i; j < i + 16 && j < bytes.size(); j++)
      used += snprintf(line + used, sizeof line - used, " %02x", static_cast<unsigned char>(bytes[j]));
    text += line;
    text += "\n";
  }
  return text;
}

std::string hex(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line ("a\nb\n" gives a and b), inner empty lines are kept, and
  // empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string shellQuoted(const std::string &word) {
  std::string q = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
