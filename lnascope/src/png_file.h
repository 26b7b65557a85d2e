// Writing a picture as a PNG file (8-bit RGB, no interlacing), with libpng.
#ifndef LNASCOPE_PNG_FILE_H
#define LNASCOPE_PNG_FILE_H

#include <string>
#include <vector>

// Writes width x height pixels, row after row, three bytes (red, green,
// blue) each, to path.  False with *problem set (the system's error text, or
// libpng's) when the file cannot be written whole; nothing is left at path
// then.
bool writePng(const char *path, int width, int height, const std::vector<unsigned char> &rgb, std::string *problem);

#endif
