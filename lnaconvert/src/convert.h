// The conversion of utterances to LNA records: each frame's values checked
// and made probabilities, summed into the output columns, and each made the
// byte of its bin (quantise.h); every utterance ends with a flagged
// frame, and one of 5000 frames or more is split into pieces of at most
// 4999, the most the viewer shows.
#ifndef LNACONVERT_CONVERT_H
#define LNACONVERT_CONVERT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "columns.h"
#include "frames.h"

enum class Values { kProbabilities, kLogProbabilities, kLogits };

// The longest utterance the viewer shows.
const long long kMaxFrames = 4999;

// How far a value may pass 0 or 1 (or a log-probability 0) by rounding.
const double kRounding = 1e-4;

struct ConvertSettings {
  Values values = Values::kProbabilities;
  bool noSplit = false;
  const NameList *names = nullptr;
  const char *merge = nullptr;
  const char *columns = nullptr;
};

// Turns one frame of n values into probabilities, in place.  Returns "" or
// what is wrong, naming the column (from 1).  *sum is the probabilities' sum
// before any clamping (for -logits, 1).
std::string frameProbabilities(Values values, double *row, size_t n, double *sum);

class Converter {
 public:
  // write(bytes, count, error) puts out LNA bytes; false on failure.
  using Writer = bool (*)(void *context, const unsigned char *bytes, size_t count, std::string *error);
  Converter(const ConvertSettings &settings, Writer write, void *context)
      : settings_(settings), write_(write), context_(context) {}

  // Converts every utterance of source.  Returns "" or what went wrong;
  // warnings go to standard error as they arise.
  std::string convert(FrameSource *source);

  // Once the first utterance has been seen: the output columns.
  const ColumnPlan &plan() const { return plan_; }
  bool planned() const { return planned_; }
  long long utterancesWritten() const { return utterances_; }

 private:
  std::string utterance(FrameSource *source);
  bool plainFrame(FrameSource *source, long long frame, double *sum, std::string *error);
  bool float32Frame(FrameSource *source, long long frame, double *sum, std::string *error);
  std::string wrongWayRound(FrameSource *source, size_t columns);
  bool emit(bool last, std::string *error);

  ConvertSettings settings_;
  Writer write_;
  void *context_;
  ColumnPlan plan_;
  bool planned_ = false;
  size_t inputColumns_ = 0;
  std::string firstName_;
  std::vector<double> row_, out_;
  std::vector<unsigned char> bytes_;  // the current frame's
  std::vector<double> columnSums_;
  std::vector<unsigned char> record_;  // the frame before the current one, waiting for its flag
  bool pending_ = false;
  long long utterances_ = 0;
};

#endif
