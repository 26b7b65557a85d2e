// LNA bytes for the tests and benchmarks: records of one flag byte (0x80 on
// an utterance's last frame, else 0) and one probability byte per phone.
#ifndef SPEECHKIT_TESTS_SUPPORT_LNA_H
#define SPEECHKIT_TESTS_SUPPORT_LNA_H

#include <string>
#include <vector>

// One utterance's records, its last frame flagged when flagLast is true.
std::string lnaBytes(const std::vector<std::vector<int>> &frames, bool flagLast = true);
std::string lnaBytes(const std::vector<std::vector<unsigned char>> &frames, bool flagLast = true);

// Utterances of frames, each ending in a flagged frame.
std::string lnaBytesOfUtterances(const std::vector<std::vector<std::vector<unsigned char>>> &utterances);

// One record: the flag byte, then the frame's bytes.
std::string lnaRecord(int flag, const std::string &bytes);

#endif
