// The replay program of a fuzz target: feeds every file named on the command
// line, and every file of every folder named (in name order), to the target's
// LLVMFuzzerTestOneInput once, each in a block of exactly its size, as the
// fuzzer would.  The target checks its own properties and aborts on a
// violation, so a parser that regresses on any saved input fails the run.
// An empty corpus fails too: it means a wrong path, not a clean run.
//   name_replay fuzz/corpus/name [more files or folders]
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

namespace fs = std::filesystem;

bool readWhole(const fs::path &path, std::vector<char> &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; i++) {
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      std::vector<fs::path> files;
      for (const auto &entry : fs::directory_iterator(argv[i], error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      if (error) {
        fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
        return 2;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "%s: no inputs to replay\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<char> bytes;
  for (const fs::path &path : inputs) {
    if (!readWhole(path, bytes)) {
      fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 2;
    }
    // A block of exactly the input's size, so that a read past its end is
    // caught by the sanitizer.
    uint8_t *data = static_cast<uint8_t *>(malloc(bytes.size() == 0 ? 1 : bytes.size()));
    if (data == nullptr) return 2;
    if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(data, bytes.size());
    free(data);
  }
  printf("%s: %zu inputs replayed\n", argv[0], inputs.size());
  return 0;
}
