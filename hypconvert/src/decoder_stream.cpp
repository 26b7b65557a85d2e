/*
 * Turns recogniser results into the decoder text stream. streamWords reduces a result to its words
 * joined by single blanks. result keeps the utterance state (whether one is open, its result
 * count, how many have begun) and writes each line through line, which flushes it. utteranceOf
 * answers from the same state without writing.
 */
#include "decoder_stream.h"

#include "slib.h"

namespace {

bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Runs of separators and NULs both split words; for example "a\tb\0c" gives "a b c".
std::string streamWords(const std::string &text) {
  std::string words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) i++;
    const size_t start = i;
    while (i < text.size() && !separator(text[i]) && text[i] != '\0') i++;
    if (i > start) {
      if (!words.empty()) words += ' ';
      words.append(text, start, i - start);
    }
    // A NUL byte would end the line for the reader: it separates words.
    while (i < text.size() && text[i] == '\0') i++;
  }
  return words;
}

void DecoderStream::line(const std::string &text) {
  if (fputs(text.c_str(), out_) == EOF || fputc('\n', out_) == EOF || fflush(out_) == EOF) Sperror("standard output");
}

void DecoderStream::header() {
  line("vantro version hypconvert-" HYPCONVERT_VERSION);
}

long DecoderStream::utteranceOf(const std::string &text) const {
  if (inUtterance_) return utterances_;
  return streamWords(text).empty() ? 0 : utterances_ + 1;
}

long DecoderStream::result(const std::string &text, bool final) {
  const std::string words = streamWords(text);
  if (!inUtterance_) {
    if (words.empty()) return 0;
    line("0");
    inUtterance_ = true;
    count_ = 0;
    utterances_++;
  }
  count_++;
  line(words.empty() ? std::to_string(count_) : std::to_string(count_) + " " + words);
  // Closing the utterance here makes the next non-empty result write "0" and take a new number.
  if (final) inUtterance_ = false;
  return utterances_;
}
