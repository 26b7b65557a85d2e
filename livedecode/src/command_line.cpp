#include "command_line.h"

#include "slib.h"

namespace {

// The smallest and largest chunk: one millisecond is 16 samples; a second
// is the longest wait for a line that still looks live.
constexpr int kShortestChunkMs = 1;
constexpr int kLongestChunkMs = 1000;
// Partial pictures at most a minute apart: an utterance lasts less.
constexpr int kLongestLnaEveryMs = 60000;

char *text(const char *literal) {
  return const_cast<char *>(literal);
}

}  // namespace

void parseCommandLine(int argc, char **argv, Options *options) {
  options->hmm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us");
  options->lm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us.lm.bin");
  options->dict = text(LIVEDECODE_MODEL_DIR "/en-us/cmudict-en-us.dict");
  options->phoneLm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us-phone.lm.bin");
  char *commandLine = nullptr;
  char *none = nullptr;
  // One option per line: name, format (none: a flag), variable, description.
  // clang-format off
  Sgetargs(argc, argv, "-h", "-help", none,
           "-chunk_ms", "%d", &options->chunkMs, "milliseconds of audio per decoding step",
           "-pace", none, &options->pace, "feed the audio at real time, as if it were live",
           "-lna_file", "%s", &options->lnaFile, "LNA file replaced by each picture of the utterance being spoken",
           "-lna_all", "%s", &options->lnaAll, "LNA file to which every utterance is appended",
           "-lna_every", "%d", &options->lnaEvery, "ms of audio between partial pictures in -lna_file (0: none)",
           "-print_phones", none, &options->printPhones, "write the LNA files' phone names, in byte order",
           "-hmm", "%s", &options->hmm, "acoustic model folder",
           "-lm", "%s", &options->lm, "word language model",
           "-dict", "%s", &options->dict, "pronunciation dictionary",
           "-phone_lm", "%s", &options->phoneLm, "phone language model",
           "-decoder_options", "%s", &options->decoderOptions, "further word-decoder settings, as \"-name value\"",
           "-verbose", none, &options->verbose, "show the decoder library's log on standard error",
           none,
           &commandLine, &options->firstFile, none, none, none);  // any number of audio files
  // clang-format on
  if (options->chunkMs < kShortestChunkMs || options->chunkMs > kLongestChunkMs)
    Spanic("-chunk_ms %d: not between %d and %d\n", options->chunkMs, kShortestChunkMs, kLongestChunkMs);
  if (options->lnaEvery < 0 || options->lnaEvery > kLongestLnaEveryMs)
    Spanic("-lna_every %d: not between 0 and %d\n", options->lnaEvery, kLongestLnaEveryMs);
  Sfree(commandLine);
}
