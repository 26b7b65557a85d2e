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

// A name option left empty is not given.  (Its default is the empty text
// rather than none, so that the usage shows a blank.)
char *givenOrNull(char *name) {
  return name != nullptr && *name != '\0' ? name : nullptr;
}

}  // namespace

int wholeNumberOption(const char *option, const char *text, int smallest, int largest) {
  long long value = 0;
  const char *c = text;
  for (; *c >= '0' && *c <= '9'; c++)
    if (value <= largest) value = value * 10 + (*c - '0');  // stops growing once too large
  if (c == text || *c != '\0' || value < smallest || value > largest)
    Spanic("%s %s: not a whole number from %d to %d\n", option, text, smallest, largest);
  return static_cast<int>(value);
}

void parseCommandLine(int argc, char **argv, Options *options) {
  options->hmm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us");
  options->lm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us.lm.bin");
  options->dict = text(LIVEDECODE_MODEL_DIR "/en-us/cmudict-en-us.dict");
  options->phoneLm = text(LIVEDECODE_MODEL_DIR "/en-us/en-us-phone.lm.bin");
  options->lnaFile = options->lnaAll = options->wordFile = options->wordAll = options->decoderOptions = text("");
  // Numbers are taken as text and checked whole: a scan would take "20abc"
  // as 20 and keep the default for a number too large.
  char *chunkMs = text("20");
  char *lnaEvery = text("200");
  char *commandLine = nullptr;
  char *none = nullptr;
  // One option per line: name, format (none: a flag), variable, description.
  // clang-format off
  Sgetargs(argc, argv, "-h", "-help", none,
           "-chunk_ms", "%s", &chunkMs, "milliseconds of audio per decoding step",
           "-pace", none, &options->pace, "feed the audio at real time, as if it were live",
           "-lna_file", "%s", &options->lnaFile, "LNA file replaced by each picture of the utterance being spoken",
           "-lna_all", "%s", &options->lnaAll, "LNA file to which every utterance is appended",
           "-lna_every", "%s", &lnaEvery, "ms of audio between partial pictures in -lna_file (0: none)",
           "-word_file", "%s", &options->wordFile, "word file (CTM) replaced before each picture of -lna_file",
           "-word_all", "%s", &options->wordAll, "word file (CTM) to which each utterance of -lna_all is appended",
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
  if (options->firstFile > 0) SgetargsUnknownOptions(argc - options->firstFile, argv + options->firstFile, "-h");
  options->chunkMs = wholeNumberOption("-chunk_ms", chunkMs, kShortestChunkMs, kLongestChunkMs);
  options->lnaEvery = wholeNumberOption("-lna_every", lnaEvery, 0, kLongestLnaEveryMs);
  options->lnaFile = givenOrNull(options->lnaFile);
  options->lnaAll = givenOrNull(options->lnaAll);
  options->wordFile = givenOrNull(options->wordFile);
  options->wordAll = givenOrNull(options->wordAll);
  options->decoderOptions = givenOrNull(options->decoderOptions);
  Sfree(commandLine);
}
