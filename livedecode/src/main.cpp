// livedecode: recognises speech live with pocketsphinx and writes what it
// hears as the decoder text stream on standard output (for hypdisplay) and,
// on request, each utterance's phone probabilities as LNA files (for
// lnascope).  The audio comes from the files named on the command line or
// from standard input; capture is left to arecord, parec or sox.
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_input.h"
#include "command_line.h"
#include "decoder_setup.h"
#include "lna_targets.h"
#include "lna_writer.h"
#include "phone_decoder.h"
#include "phone_set.h"
#include "slib.h"
#include "standard_descriptors.h"
#include "stop_signals.h"
#include "stream_output.h"
#include "word_decoder.h"
#include "word_file.h"

namespace {

// The time at which the audio up to sample `samples` would have been heard,
// counted from start.
struct timespec dueTime(const struct timespec &start, long long samples) {
  struct timespec due = start;
  due.tv_sec += static_cast<time_t>(samples / kSampleRate);
  due.tv_nsec += static_cast<long>(samples % kSampleRate * (1000000000LL / kSampleRate));
  if (due.tv_nsec >= 1000000000L) {
    due.tv_sec += 1;
    due.tv_nsec -= 1000000000L;
  }
  return due;
}

// Feeds every input to the stream in chunks, pacing them when asked, until
// the inputs end, a stop signal arrives or the stream's reader goes.  The
// end of each input ends the utterance in progress.
void decodeInputs(std::vector<AudioSource> &sources, const Options &options, WordStream &stream,
                  const StreamOutput &output) {
  const int chunkSamples = options.chunkMs * (kSampleRate / 1000);
  std::vector<short> chunk(static_cast<size_t>(chunkSamples));
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long long fed = 0;
  for (AudioSource &source : sources) {
    while (!output.closed() && !stopRequested()) {
      const int count = readSamples(&source, chunk.data(), chunkSamples);
      if (count == 0) break;
      fed += count;
      if (options.pace) sleepUntil(dueTime(start, fed));
      stream.feed(chunk.data(), count);
    }
    stream.endUtterance();
    closeAudio(&source);
    if (output.closed() || stopRequested()) break;
  }
}

}  // namespace

int main(int argc, char **argv) {
  openStandardDescriptors();
  Options options;
  parseCommandLine(argc, argv, &options);
  if (options.printPhones) {
    for (const char *phone : kPhoneNames) printf("%s\n", phone);
    return 0;
  }
  catchStopSignals();

  // Every input and every model is checked before the first line is
  // written: a mistake gives a message and no output.
  std::vector<std::string> inputs;
  for (int i = options.firstFile; i > 0 && i < argc; i++) inputs.push_back(argv[i]);
  if (inputs.empty()) inputs.push_back("-");
  checkLnaTargets(options.lnaFile, options.lnaAll, inputs);
  checkWordTargets(options.wordFile, options.wordAll, options.lnaFile, options.lnaAll, inputs);
  std::vector<AudioSource> sources(inputs.size());
  for (size_t i = 0; i < sources.size(); i++) openAudio(inputs[i].c_str(), &sources[i]);
  const int withPhones = options.lnaFile != nullptr || options.lnaAll != nullptr;
  const DecoderModels models = {options.hmm,    options.lm, options.dict, options.phoneLm, options.decoderOptions,
                                options.verbose};
  checkModels(models, withPhones);
  std::unique_ptr<LnaWriter> writer;
  if (withPhones) writer.reset(new LnaWriter(options.lnaFile, options.lnaAll));
  std::unique_ptr<WordFiles> wordFiles;
  if (options.wordFile != nullptr || options.wordAll != nullptr)
    wordFiles.reset(new WordFiles(options.wordFile, options.wordAll));

  setLibraryLog(options.verbose);
  ps_decoder_t *words = nullptr;
  std::unique_ptr<PhoneDecoder> phones;
  StreamOutput output(1);
  const char *const header = "vantro version livedecode-" LIVEDECODE_VERSION;
  const int loaded = loadUnlessStopped([&] {
    words = startWordDecoder(models);
    if (withPhones)
      phones.reset(new PhoneDecoder(models, writer.get(), options.lnaFile != nullptr ? options.lnaEvery : 0));
  });
  if (!loaded) {
    // Stopped before the first sample: the stream of an input that ended
    // there, and the LNA files as they were.
    if (writer) writer->abandon();
    if (wordFiles) wordFiles->abandon();
    output.line(header);
    _exit(0);
  }
  if (writer) writer->start();
  if (wordFiles) wordFiles->start();
  if (phones) {
    if (options.verbose)
      phones->onWritten = [](const PhonePicture &picture) {
        if (picture.final)
          fprintf(stderr, "%s: utterance %d: %d frames of phone probabilities written\n", SlibCommandName,
                  picture.utterance, picture.frames);
      };
    if (wordFiles)
      phones->beforePicture = [&wordFiles](int utterance, int final, int replaced, int appended) {
        wordFiles->beforePicture(utterance, final, replaced, appended);
      };
  }

  output.line(header);
  {
    WordStream stream(words, &output, phones.get());
    stream.publishWordsTo(wordFiles.get());
    decodeInputs(sources, options, stream, output);
  }
  // The last utterance's probabilities are written first, unless stop
  // signals cut that short.
  if (phones && !phones->finish()) _exit(0);
  phones.reset();
  ps_free(words);
  return 0;
}
