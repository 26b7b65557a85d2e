/*
 * Checks the model files, loads the decoders while still answering a stop signal, and builds
 * decoder configurations from name/value settings. Settings are gathered with setSetting and
 * addDecoderOptions, turned into a configuration by decoderConfig, and passed to startDecoder. Any
 * unnamed files made for the library are closed only after ps_init has read them. setLibraryLog
 * must run before any decoder is made.
 */
#include "decoder_setup.h"

#include <errno.h>
#include <fcntl.h>
#include <sphinxbase/err.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "slib.h"
#include "stop_signals.h"

namespace {

const char *const kModelPackage = "pocketsphinx-en-us";

void checkFile(const char *option, const char *path) {
  if (access(path, R_OK) != 0)
    Spanic("%s %s: %s (the default models come with the Debian package %s)\n", option, path, strerror(errno),
           kModelPackage);
}

}  // namespace

void checkModels(const DecoderModels &models, int withPhones) {
  // The acoustic model is a folder, so its mdef file is tested in its place; a folder without one
  // is refused as holding no model.
  const std::string definition = std::string(models.hmm) + "/mdef";
  if (access(definition.c_str(), R_OK) != 0)
    Spanic("-hmm %s: no acoustic model there (the default models come with the Debian package %s)\n", models.hmm,
           kModelPackage);
  checkFile("-lm", models.lm);
  checkFile("-dict", models.dict);
  if (withPhones) checkFile("-phone_lm", models.phoneLm);
}

int loadUnlessStopped(const std::function<void()> &load) {
  if (stopRequested()) return 0;
  // The eventfd lets waitReadable wait on the load's end and on a stop signal at once.
  const int doneFd = eventfd(0, EFD_CLOEXEC);
  if (doneFd < 0) Sperror("eventfd");
  // The thread starts with the stop signals blocked, as this one has them.
  std::thread loader([&load, doneFd] {
    load();
    const uint64_t one = 1;
    if (write(doneFd, &one, sizeof one) != sizeof one) Sperror("eventfd");
  });
  if (!waitReadable(doneFd)) {
    // The thread still runs and will write doneFd, so the descriptor is left open; the caller ends
    // the process with _exit.
    loader.detach();
    return 0;
  }
  loader.join();
  close(doneFd);
  return 1;
}

void setLibraryLog(int verbose) {
  if (!verbose) err_set_logfp(nullptr);
}

void setSetting(DecoderSettings *settings, const std::string &name, const std::string &value) {
  for (auto &setting : *settings)
    if (setting.first == name) {
      setting.second = value;
      return;
    }
  settings->emplace_back(name, value);
}

void addDecoderOptions(DecoderSettings *settings, const char *text) {
  int count = 0;
  char **words = Sstr2words(text, &count);
  // For example, "-beam 1e-60 -pbeam" is three words and is refused before any name is looked up.
  if (count % 2 != 0) Spanic("-decoder_options \"%s\": not pairs of a setting and its value\n", text);
  for (int i = 0; i < count; i += 2) {
    int known = 0;
    // Each name is checked against ps_args, so a misspelt setting is named here rather than met
    // later as a refused configuration.
    for (const arg_t *definition = ps_args(); definition->name != nullptr; definition++)
      if (strcmp(definition->name, words[i]) == 0) known = 1;
    if (!known) Spanic("-decoder_options \"%s\": the decoder has no setting %s\n", text, words[i]);
    // A later pair with the same name replaces the earlier value: "-beam 1e-40 -beam 1e-60" leaves
    // only 1e-60.
    setSetting(settings, words[i], words[i + 1]);
  }
  Sfree(words);
}

cmd_ln_t *decoderConfig(const DecoderSettings &settings, int verbose) {
  // The parser skips its first word, the program name.
  std::vector<char *> words;
  words.push_back(const_cast<char *>("livedecode"));
  for (const auto &setting : settings) {
    words.push_back(const_cast<char *>(setting.first.c_str()));
    words.push_back(const_cast<char *>(setting.second.c_str()));
  }
  words.push_back(nullptr);
  // On a refused value the library lists every setting it knows on standard
  // error; that list is shown only with -verbose.
  const int savedError = verbose ? -1 : dup(2);
  if (savedError >= 0) {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
      dup2(nowhere, 2);
      close(nowhere);
    }
  }
  // The count leaves out the trailing null: two settings make six entries and a count of 5.
  cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(words.size() - 1), words.data(), TRUE);
  if (savedError >= 0) {
    dup2(savedError, 2);
    close(savedError);
  }
  if (config == nullptr) Spanic("the decoder refuses a value of its settings (-verbose shows why)\n");
  return config;
}

int unnamedFile(const std::string &text, const char *what, std::string *path) {
  int fd = memfd_create("livedecode", MFD_CLOEXEC);
  // Only a kernel without memfd_create falls back; any other failure goes straight to Sperror.
  if (fd < 0 && errno == ENOSYS) {
    // Kernels before 3.17: a file without a name in the temporary folder.
    const char *folder = getenv("TMPDIR");
    fd = open(folder != nullptr && *folder != '\0' ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) Sperror("cannot make a file for the %s", what);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Sperror("cannot write the %s", what);
    done += static_cast<size_t>(n);
  }
  *path = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

ps_decoder_t *startDecoder(cmd_ln_t *config, const char *what, const std::vector<int> &scratch) {
  ps_decoder_t *decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder holds its own reference
  for (int fd : scratch) close(fd);
  if (decoder == nullptr) Spanic("the %s could not be set up from its models (-verbose shows why)\n", what);
  return decoder;
}
