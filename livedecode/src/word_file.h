// The word files written beside the LNA files: the word decoder's words of
// each utterance, on the LNA utterance's frames, in the CTM format of
// scoring tools.  Per utterance one comment line
//   ;; utterance N partial|final from S
// (N the stream's utterance number, S the second of the input audio, the
// inputs counted as one stream, at which the LNA utterance's first frame
// begins), then per word
//   <file> A <begin> <duration> <word> [<confidence>]
// <file> the utterance's number in the LNA file beside (1 in the replaced
// file, which holds one utterance; N in the appended one, which holds every
// utterance of the run), times in seconds from the LNA utterance's first
// frame (first frame * 0.01, frames * 0.01), the confidence (0 to 1, three
// decimals) on final words only.  Fillers (silence, breath, noise, the
// sentence's start and end) are left out, and the number of an alternative
// pronunciation ("read(2)") is dropped.
// -word_file is replaced, by renaming, just before each picture of
// -lna_file, so that a viewer that rereads the words when the picture
// changes finds words at least as new as the picture; -word_all gets each
// utterance, in one write, just before -lna_all gets its records, so that the
// two hold the same utterances, also after a stop signal.
#ifndef LIVEDECODE_WORD_FILE_H
#define LIVEDECODE_WORD_FILE_H

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "replaced_file.h"

// A word on the frames of its LNA utterance, first to last inclusive.
struct TimedWord {
  std::string word;
  int first;
  int last;
  double confidence;  // 0 to 1; below 0 for a partial word, which has none
};

struct UtteranceWords {
  int utterance = 0;          // the stream's, from 1
  int final = 0;              // 1: the words of the utterance's end
  long long startSample = 0;  // where the LNA utterance's first frame begins in the input
  std::vector<TimedWord> words;
};

// 1 for what is not a spoken word: "<s>", "</s>", "<sil>", "[NOISE]", any
// word in <> or [].
int isFiller(const std::string &word);
// The word without the number of its pronunciation: "read(2)" is "read".
std::string spokenWord(const std::string &word);

// One utterance in CTM, its comment line first; fileUtterance is field 1.
std::string ctmUtterance(int fileUtterance, const UtteranceWords &words);

// Refuses, with a message and status 1, word files that may not be written:
// a folder, an audio input, a recording, for -word_file anything but a
// regular file, and a file named by two of the four targets.  Either name may
// be null; so may the LNA files'.  A word file needs its LNA file.
void checkWordTargets(const char *wordFile, const char *wordAll, const char *lnaFile, const char *lnaAll,
                      const std::vector<std::string> &inputs);

class WordFiles {
 public:
  // Either name may be null.  -word_all is opened and locked, as -lna_all
  // is, and emptied by start().
  WordFiles(const char *replacedFile, const char *appendedFile);
  // Empties -word_all, once the models are loaded.
  void start();
  // A run stopped before its first sample: a -word_all file that it made is
  // removed, one that was there is left as it was.
  void abandon();
  ~WordFiles();
  WordFiles(const WordFiles &) = delete;
  WordFiles &operator=(const WordFiles &) = delete;

  // The word decoder's latest words of an utterance (from the word
  // decoder's thread).  An utterance's final words come before its final
  // picture.
  void publish(const UtteranceWords &words);
  // 1 when partial words are written (-word_file): without it, only final
  // words need be published.
  int takesPartialWords() const { return replaced_ != nullptr; }
  // Called just before a picture of the utterance is written (from the
  // phone decoder's thread): replaced 1 when -lna_file gets it, appended 1
  // when -lna_all does; final 1 for the utterance's last picture, after
  // which its words are forgotten.  Failures are fatal and leave no
  // temporary file.
  void beforePicture(int utterance, int final, int replaced, int appended);

 private:
  std::unique_ptr<ReplacedFile> replaced_;  // none without -word_file
  std::string appended_;
  int appendFd_ = -1;
  int appendRegular_ = 0;
  std::mutex mutex_;
  std::map<int, UtteranceWords> known_;  // by utterance, until its last picture
};

#endif
