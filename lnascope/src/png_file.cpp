#include "png_file.h"

#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// libpng reports its errors here; they end the write through the jump back
// into writePng.
void pngError(png_structp png, png_const_charp message) {
  std::string *problem = static_cast<std::string *>(png_get_error_ptr(png));
  *problem = message;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePng(const char *path, int width, int height, const std::vector<unsigned char> &rgb, std::string *problem) {
  FILE *file = fopen(path, "wb");
  if (file == nullptr) {
    *problem = strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, problem, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;  // (set after the setjmp)
  if (info == nullptr) {
    *problem = "out of memory";
  } else if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  // The data reaches the disk only at the close: a full disk shows there.
  if (fflush(file) != 0 || ferror(file)) {
    if (written) *problem = strerror(errno);
    written = false;
  }
  if (fclose(file) != 0 && written) {
    *problem = strerror(errno);
    written = false;
  }
  if (!written) unlink(path);
  return written;
}
