// lnaconvert's Kaldi archive and text matrix readers.  The first byte
// chooses the mode:
//   - even: utterances made from the input by a model (keys, 1 to 5 frames
//     of 1 to 4 values taken from a table of awkward numbers: zeros of both
//     signs, subnormals, huge, tiny, inf, nan), each written as a Kaldi text
//     matrix (blank space and line breaks varied), a binary float or double
//     matrix, or, all of them, as a text matrix with blanks, tabs or commas;
//     the readers must give back exactly the model's keys, shapes and values
//     (float matrices: the values as float32), and nothing more;
//   - odd: the rest as an archive and as a text matrix: every frame read
//     has the utterance's width (the sanitizer watches the frame buffer,
//     which is exactly that wide), a refusal says why, and the readers end.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kaldi.h"
#include "model_check.h"
#include "text_matrix.h"

namespace {

using fuzz::Bytes;

const double kValues[] = {
    0.0,   -0.0,     1.0,       0.5, 0.25,       1e-300, 5e-324, 1e300, -1.5, 0.1, 3.4028234663852886e38,
    1e-45, INFINITY, -INFINITY, NAN, 123456.789, 0.97938};

struct Utterance {
  std::string key;
  std::vector<std::vector<double>> rows;
  int form;  // 0 text, 1 FM, 2 DM
};

bool same(double a, double b) {
  return (isnan(a) && isnan(b)) || (a == b && signbit(a) == signbit(b));
}

std::string number(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

void int32(std::string *out, int32_t v) {
  *out += '\x04';
  for (int i = 0; i < 4; i++) *out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xff);
}

std::string archive(const std::vector<Utterance> &utterances, Bytes &in) {
  std::string out;
  for (const Utterance &u : utterances) {
    out += u.key + " ";
    if (u.form == 0) {
      const unsigned style = in.take();
      out += style & 1 ? " [\n" : "[ ";
      for (size_t r = 0; r < u.rows.size(); r++) {
        if (r > 0) out += style & 2 ? "\r\n  " : "\n\t";
        for (double v : u.rows[r]) out += (style & 4 ? "  " : " ") + number(v);
      }
      out += style & 8 ? "]\n" : " ]\n";
      if (style & 16) out += "\n";
    } else {
      out += std::string("\0B", 2) + (u.form == 1 ? "FM " : "DM ");
      int32(&out, static_cast<int32_t>(u.rows.size()));
      int32(&out, static_cast<int32_t>(u.rows[0].size()));
      for (const auto &row : u.rows) {
        for (double v : row) {
          if (u.form == 1) {
            const float f = static_cast<float>(v);
            out.append(reinterpret_cast<const char *>(&f), 4);
          } else {
            out.append(reinterpret_cast<const char *>(&v), 8);
          }
        }
      }
    }
  }
  return out;
}

std::string textMatrix(const std::vector<Utterance> &utterances, Bytes &in) {
  std::string out;
  const char *const separators[] = {" ", "\t", ",", ", ", "  "};
  for (size_t i = 0; i < utterances.size(); i++) {
    if (i > 0) out += in.take() & 1 ? "\n\n\n" : "\n \n";
    const char *sep = separators[in.take() % 5];
    if (in.take() & 1) out += "# a comment\n";
    for (const auto &row : utterances[i].rows) {
      for (size_t c = 0; c < row.size(); c++) out += (c > 0 ? sep : "") + number(row[c]);
      out += "\n";
    }
  }
  return out;
}

void expectBack(FrameSource *source, const std::vector<Utterance> &utterances, bool keys) {
  std::string e;
  for (const Utterance &u : utterances) {
    check(source->nextUtterance(&e));
    if (keys) check(source->name() == "input: " + u.key);
    check(source->columns() == u.rows[0].size());
    std::vector<double> row(source->columns());
    for (const auto &expected : u.rows) {
      check(source->nextFrame(row.data(), &e));
      for (size_t c = 0; c < row.size(); c++) {
        const double v = u.form == 1 ? static_cast<double>(static_cast<float>(expected[c])) : expected[c];
        check(same(row[c], v));
      }
    }
    check(!source->nextFrame(row.data(), &e));
    check(e.empty());
  }
  check(!source->nextUtterance(&e));
  check(e.empty());
}

void modelled(Bytes &in) {
  std::vector<Utterance> utterances;
  const unsigned count = 1 + in.take() % 4;
  for (unsigned i = 0; i < count; i++) {
    Utterance u;
    u.key = "utt" + std::to_string(in.take() % 5) + (in.take() & 1 ? "-a_b.c" : "");
    u.form = static_cast<int>(in.take() % 3);
    const unsigned rows = 1 + in.take() % 5, columns = 1 + in.take() % 4;
    for (unsigned r = 0; r < rows; r++) {
      std::vector<double> row;
      for (unsigned c = 0; c < columns; c++) row.push_back(kValues[in.take() % (sizeof kValues / sizeof kValues[0])]);
      u.rows.push_back(row);
    }
    utterances.push_back(u);
  }
  const std::string ark = archive(utterances, in);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(ark.data());
  check(isKaldiArchive(bytes, ark.size()));
  KaldiSource kaldi(bytes, ark.size(), "input");
  expectBack(&kaldi, utterances, true);

  for (Utterance &u : utterances) u.form = 0;
  const std::string text = textMatrix(utterances, in);
  TextMatrixSource matrix(reinterpret_cast<const unsigned char *>(text.data()), text.size(), "input");
  expectBack(&matrix, utterances, false);
}

void drain(FrameSource *source, size_t size) {
  std::string e;
  size_t utterances = 0;
  while (source->nextUtterance(&e)) {
    check(e.empty());
    check(source->columns() > 0);
    // A buffer of exactly the width: a reader that writes more is caught.
    double *row = static_cast<double *>(malloc(source->columns() * sizeof(double)));
    long long frames = 0;
    while (source->nextFrame(row, &e)) frames++;
    free(row);
    check(frames >= 1 || !e.empty());
    if (source->frames() >= 0 && e.empty()) check(frames == source->frames());
    if (!e.empty()) return;
    check(++utterances <= size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    KaldiSource kaldi(data + 1, size - 1, "input");
    drain(&kaldi, size);
    TextMatrixSource text(data + 1, size - 1, "input");
    drain(&text, size);
  } else {
    Bytes in(data + 1, size - 1);
    modelled(in);
  }
  return 0;
}
