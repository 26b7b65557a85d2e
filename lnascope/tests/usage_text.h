// The viewer's usage text, with the defaults whatever was given: what the
// program tests expect and what the start-up fuzz target's model says.
#ifndef LNASCOPE_TESTS_USAGE_TEXT_H
#define LNASCOPE_TESTS_USAGE_TEXT_H

#include <string>

inline std::string usage(const std::string &program, const std::string &defaultList) {
  return "Usage: " + program +
         " [X-options] [lna-options] [pre-options]\n"
         "\t-num_phones 54\n"
         "\t-ortho_file " +
         defaultList +
         "\n"
         "\t-lna_file tmp.lna\n"
         "\t-log_lna\n"
         "\t-draw_seg\n"
         "\t-colour\n"
         "\t-warn\n"
         "\t-utterance 1|last\n"
         "\t-watch\n"
         "\t-frame_ms 10\n"
         "\t-snapshot FILE.png\n"
         "\t-word_file FILE\n"
         "\t-seconds 5\n"
         "\t-h\n";
}

#endif
