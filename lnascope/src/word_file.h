// The words beside the phones: a word file in NIST CTM form, as a recogniser
// writes it beside its LNA file.  One CTM utterance per LNA utterance; before
// each utterance's words a comment line
//   ;; utterance N partial|final from S
// (N the recogniser's own number of the utterance in its input stream, S the
// second of the input where the LNA utterance's first frame begins), then one
// line per word
//   <utterance> <channel> <begin> <duration> <word> [<confidence>]
// <utterance> the number (from 1) of the LNA utterance the word goes beside,
// <begin> and <duration> in seconds from that utterance's first frame,
// <confidence> from 0 to 1 (final words only).  Other lines starting ";;"
// are comments; blank lines are ignored.
//
// Plain text in, plain data out, without X: the strip, the readout and the
// title all work from what parseWordFile gives.
#ifndef LNASCOPE_WORD_FILE_H
#define LNASCOPE_WORD_FILE_H

#include <string>
#include <vector>

struct Word {
  int first = 0, last = 0;  // its frames in the LNA utterance, from 0; last >= first
  std::string text;
  double confidence = -1;  // 0 to 1, or -1 when the line gives none
};

struct WordUtterance {
  int lnaUtterance = 0;     // the LNA utterance the words go beside, from 1
  bool described = false;   // a ";; utterance" line came before the words
  int streamUtterance = 0;  // and what it says: the stream's utterance number,
  bool final = false;       // whether the words are final or partial,
  double from = 0;          // and where the utterance begins in the input, in seconds
  std::vector<Word> words;  // in the order of the file
};

// The most a word file may hold: a recogniser's file is a few kilobytes,
// anything near this is not a word file.
const long maxWordFileBytes = 16L << 20;

// Parses the text of a word file with frames of frameMs milliseconds: a word
// from `begin` for `duration` seconds covers the frames round(begin / frame)
// to that plus round(duration / frame) - 1 (at least its first frame).
// Returns "" and the utterances (an utterance's words are those after its
// comment line; words with no comment line before them form utterances of
// their own, one per LNA utterance number), or a message naming the first
// line that is not CTM ("line 3: the begin time is not a number"), with
// `utterances` left empty.
std::string parseWordFile(const std::string &text, int frameMs, std::vector<WordUtterance> &utterances);

// The utterance of the file that goes beside LNA utterance `lnaUtterance`
// (the last such one, a file being rewritten naming it once); null when the
// file has none.
const WordUtterance *wordsBeside(const std::vector<WordUtterance> &utterances, int lnaUtterance);

// The word of `u` that covers frame f, null for none (between words).
const Word *wordAtFrame(const WordUtterance &u, int f);

#endif
