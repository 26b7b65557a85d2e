// What both decoders are made from: the model files, checked before any
// output so that a missing model is named with the package that brings it,
// and the library's own logging, silent unless -verbose asks for it.
#ifndef LIVEDECODE_DECODER_SETUP_H
#define LIVEDECODE_DECODER_SETUP_H

#include <pocketsphinx.h>

#include <functional>
#include <string>
#include <vector>

struct DecoderModels {
  const char *hmm;             // acoustic model folder
  const char *lm;              // word language model
  const char *dict;            // pronunciation dictionary
  const char *phoneLm;         // phone language model (phone decoder only)
  const char *decoderOptions;  // further word-decoder settings, "-name value ..."
  int verbose;                 // the library's log on standard error
};

// Ends the program with a message naming the first model path that is not
// there.  The phone model is checked only when withPhones is 1.
void checkModels(const DecoderModels &models, int withPhones);

// Runs load (the setting up of the decoders) on a thread of its own while
// the calling thread waits for it or for a stop signal (see stop_signals.h):
// the models take seconds to load, and a stop meanwhile must not wait for
// them.  Returns 1 once load is done; 0 when a stop signal came first (or
// had come before): load then goes on in its thread, and the caller must end
// the process with _exit.  load's failures are fatal as ever.
int loadUnlessStopped(const std::function<void()> &load);

// Silences the library's log unless verbose.  Call before any decoder is made.
void setLibraryLog(int verbose);

// Decoder settings: name/value pairs, all texts as the library takes them.
typedef std::vector<std::pair<std::string, std::string>> DecoderSettings;

// Sets name to value, replacing an earlier value of the same name.
void setSetting(DecoderSettings *settings, const std::string &name, const std::string &value);

// Adds the words of -decoder_options ("-name value ...") to settings; fatal
// when they are not pairs of a setting the library knows and a value.
void addDecoderOptions(DecoderSettings *settings, const char *text);

// A configuration from settings; fatal when the library refuses a value.
cmd_ln_t *decoderConfig(const DecoderSettings &settings, int verbose);

// A file holding text that has no name on disk, for the library to open by
// the path that goes to path ("/proc/self/fd/N"): nothing is left behind,
// however the program ends.  Returns its descriptor; fatal on failure (what
// names the file in the message).
int unnamedFile(const std::string &text, const char *what, std::string *path);

// A decoder on config, which it takes over; fatal when the library cannot
// make one (what names the decoder in the message).  The descriptors in
// scratch (unnamed files the library has read by then) are closed first
// either way.
ps_decoder_t *startDecoder(cmd_ln_t *config, const char *what, const std::vector<int> &scratch = {});

#endif
