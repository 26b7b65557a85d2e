/*
 * Builds the shell's title from the LNA file, the utterance shown and the frames last drawn,
 * adding the word file's stream utterance when there is one; updateTitle applies it unless the
 * user gave a title.
 */
#include "window_title.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include "lna_reader.h"
#include "viewer.h"
#include "word_reader.h"

namespace {

// Set by keepUsersTitle; while true, updateTitle leaves the shell's title untouched.
bool usersTitle = false;

}  // namespace

std::string titleText(const char *file, int shown, int utterances, int first, int count, int total) {
  std::string title = std::string("lnascope: ") + file;
  if (shown == 0) return title + ", no utterance";
  title += ", utterance " + std::to_string(shown) + " of " + std::to_string(utterances);
  if (total == 0) return title + ", no frames";
  // The title counts frames from 1: first 40, count 40, total 120 gives "frames 41-80 of 120".
  return title + ", frames " + std::to_string(first + 1) + "-" + std::to_string(first + count) + " of " +
         std::to_string(total);
}

std::string streamTitleText(int streamUtterance, bool final) {
  return ", stream utterance " + std::to_string(streamUtterance) + (final ? ", final" : ", partial");
}

void keepUsersTitle(bool keep) {
  usersTitle = keep;
}

void updateTitle() {
  if (usersTitle) return;
  std::string title =
      titleText(lnaFile, lnaUtteranceShown(), lnaUtteranceCount(), shownRange.first, shownRange.count, shownTotal);
  // The stream suffix comes only with a word strip and an utterance that had its comment line.
  const WordUtterance *words = wordStrip != nullptr ? wordsShown() : nullptr;
  if (words != nullptr && words->described) title += streamTitleText(words->streamUtterance, words->final);
  String current = nullptr;
  XtVaGetValues(topLevel, XtNtitle, &current, nullptr);
  // Comparing with the current title skips the set when a redraw left the title unchanged.
  if (current != nullptr && title == current) return;
  XtVaSetValues(topLevel, XtNtitle, title.c_str(), nullptr);
}
