#include "convert.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "float32_frame.h"
#include "quantise.h"

namespace {

// How far a frame's probabilities may sum from 1 before it is said: more
// than the quantisation of an LNA file moves them (byte 0 is 0.98).
const double kSumTolerance = 0.05;

std::string valueText(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

const char *const kValuesHint =
    " (-log reads natural-log probabilities, as a log-softmax writes them; -logits a model's raw outputs, "
    "to which a softmax is applied)";

// The remedy for an array of classes by frames.
const char *const kTransposed = "Frames are rows: save its transpose (numpy: a.T)";

}  // namespace

std::string frameProbabilities(Values values, double *row, size_t n, double *sum) {
  *sum = 0;
  if (values == Values::kLogits) {
    double top = -INFINITY;
    for (size_t c = 0; c < n; c++) {
      if (isnan(row[c]) || row[c] == INFINITY)
        return "column " + std::to_string(c + 1) + ": " + valueText(row[c]) + " is not a logit";
      if (row[c] > top) top = row[c];
    }
    if (top == -INFINITY) return "every logit is -inf, which no softmax turns into probabilities";
    double total = 0;
    for (size_t c = 0; c < n; c++) {
      row[c] = exp(row[c] - top);
      total += row[c];
    }
    for (size_t c = 0; c < n; c++) row[c] /= total;
    *sum = 1;
    return "";
  }
  if (values == Values::kLogProbabilities) {
    for (size_t c = 0; c < n; c++) {
      const double v = row[c];
      // -inf is the log of a probability of 0.
      if (isnan(v) || v == INFINITY || v > kRounding)
        return "column " + std::to_string(c + 1) + ": " + valueText(v) +
               " is not a log-probability (0 or below); for a model's raw outputs use -logits";
      row[c] = v >= 0 ? 1 : exp(v);
      *sum += row[c];
    }
    return "";
  }
  for (size_t c = 0; c < n; c++) {
    const double v = row[c];
    if (!(v >= -kRounding && v <= 1 + kRounding))
      return "column " + std::to_string(c + 1) + ": " + valueText(v) + " is not a probability" + kValuesHint;
    *sum += v;
    row[c] = v < 0 ? 0 : v > 1 ? 1 : v;
  }
  return "";
}

// Puts out the waiting frame, flagged when it ends an utterance or a piece.
bool Converter::emit(bool last, std::string *error) {
  if (!pending_) return true;
  if (last) record_[0] = 0x80;
  pending_ = false;
  return write_(context_, record_.data(), record_.size(), error);
}

// Too many columns: when the utterance has no more frames than the viewer
// has rows, and its first frame does not sum to 1, it may be classes by
// frames, and the refusal says so.
std::string Converter::wrongWayRound(FrameSource *source, size_t columns) {
  const long long frames = source->frames();
  if (columns <= kMaxColumns || frames <= 0 || frames > static_cast<long long>(kMaxColumns) ||
      settings_.values == Values::kLogits)
    return "";
  std::vector<double> first(columns);
  std::string e;
  double sum = 0;
  if (!source->nextFrame(first.data(), &e) ||
      !frameProbabilities(settings_.values, first.data(), columns, &sum).empty() || fabs(sum - 1) <= kSumTolerance)
    return "";
  return "; or is it classes by frames, " + std::to_string(frames) + " classes of " + std::to_string(columns) +
         " frames? " + kTransposed;
}

// The next frame the plain way: its values through doubles, made
// probabilities, summed into the output columns and quantised.  False at
// the utterance's end, and on a fault (*error set).
bool Converter::plainFrame(FrameSource *source, long long frame, double *sum, std::string *error) {
  if (!source->nextFrame(row_.data(), error)) return false;
  const std::string e = frameProbabilities(settings_.values, row_.data(), row_.size(), sum);
  if (!e.empty()) {
    *error = source->name() + ": frame " + std::to_string(frame) + ", " + e;
    return false;
  }
  const size_t outputs = plan_.names.size();
  if (plan_.identity) {
    for (size_t c = 0; c < outputs; c++) out_[c] = row_[c];
  } else {
    for (size_t c = 0; c < outputs; c++) {
      double p = 0;
      for (size_t s : plan_.sources[c]) p += row_[s];
      out_[c] = p;
    }
  }
  for (size_t c = 0; c < outputs; c++) bytes_[c] = probabilityToByte(out_[c]);
  return true;
}

// The next frame of float32 probabilities in one pass over their bits.  A
// frame with a value that is not a probability, or that does not sum to 1,
// is read again the plain way, for the message or the columns' sums.
bool Converter::float32Frame(FrameSource *source, long long frame, double *sum, std::string *error) {
  const unsigned char *first;
  size_t stride;
  if (!source->nextFloat32Frame(&first, &stride)) return false;
  const size_t n = row_.size();
  const bool whole = float32FrameBytes(first, stride, n, bytes_.data(), sum);
  if (whole && fabs(*sum - 1) <= kSumTolerance) return true;
  for (size_t c = 0; c < n; c++) {
    float f;
    memcpy(&f, first + c * stride, sizeof f);
    row_[c] = f;
  }
  const std::string e = frameProbabilities(settings_.values, row_.data(), n, sum);
  if (!e.empty()) {
    *error = source->name() + ": frame " + std::to_string(frame) + ", " + e;
    return false;
  }
  if (!whole)
    for (size_t c = 0; c < n; c++) bytes_[c] = probabilityToByte(row_[c]);
  return true;
}

std::string Converter::utterance(FrameSource *source) {
  const std::string &name = source->name();
  const size_t n = source->columns();
  const long long known = source->frames();
  if (!planned_) {
    const std::string e = makeColumnPlan(n, settings_.names, settings_.merge, settings_.columns, &plan_);
    if (!e.empty()) return name + ": " + e + wrongWayRound(source, n);
    planned_ = true;
    inputColumns_ = n;
    firstName_ = name;
    row_.resize(n);
    out_.resize(plan_.names.size());
    bytes_.resize(plan_.names.size());
    record_.resize(1 + plan_.names.size());
  } else if (n != inputColumns_) {
    return name + ": " + std::to_string(n) + " columns, but " + firstName_ + " has " + std::to_string(inputColumns_) +
           ": an LNA file holds one number of phones";
  }
  if (settings_.noSplit && known > kMaxFrames) {
    return name + ": " + std::to_string(known) + " frames, more than the viewer's " + std::to_string(kMaxFrames) +
           " (without -no_split it is split into pieces)";
  }
  long long frame = 0, piece = 0, pieces = 1, offSum = 0, firstOff = 0;
  double firstOffSum = 0;
  // While every frame is off, the columns' sums: all of them about 1 say
  // that the array is the wrong way round.
  columnSums_.assign(n, 0.0);
  // Frames of float32 probabilities taken whole go the one-pass way.
  const bool float32 = settings_.values == Values::kProbabilities && plan_.identity && source->float32Frames();
  std::string e;
  for (;;) {
    double sum;
    if (!(float32 ? float32Frame(source, frame + 1, &sum, &e) : plainFrame(source, frame + 1, &sum, &e))) break;
    frame++;
    if (settings_.noSplit && frame > kMaxFrames) {
      return name + ": more than the viewer's " + std::to_string(kMaxFrames) +
             " frames (without -no_split it is split into pieces)";
    }
    if (fabs(sum - 1) > kSumTolerance) {
      if (offSum++ == 0) {
        firstOff = frame;
        firstOffSum = sum;
      }
      // row_ holds the frame's probabilities (a float32 frame's too, when off).
      if (offSum == frame)
        for (size_t c = 0; c < n; c++) columnSums_[c] += row_[c];
    }
    // The frame before this one was not the last: out it goes.
    if (!emit(false, &e)) return e;
    record_[0] = 0;
    memcpy(&record_[1], bytes_.data(), bytes_.size());
    pending_ = true;
    if (++piece == kMaxFrames) {
      if (!emit(true, &e)) return e;
      piece = 0;
      pieces++;
    }
  }
  if (!e.empty()) return e;
  if (frame == 0) return name + ": holds no frames";
  if (piece == 0) pieces--;
  if (!emit(true, &e)) return e;
  utterances_ += pieces;
  if (offSum > 0) {
    bool columnsSumToOne = offSum == frame && frame > 1;
    for (size_t c = 0; c < n && columnsSumToOne; c++) columnsSumToOne = fabs(columnSums_[c] - 1) <= kSumTolerance;
    const std::string hint = columnsSumToOne
                                 ? ", but its columns do: is it classes by frames? " + std::string(kTransposed)
                             : settings_.values == Values::kProbabilities ? kValuesHint
                                                                          : "";
    fprintf(stderr, "lnaconvert: %s: %lld of %lld frames do not sum to 1 (frame %lld: %s)%s\n", name.c_str(), offSum,
            frame, firstOff, valueText(firstOffSum).c_str(), hint.c_str());
  }
  if (pieces > 1) {
    fprintf(stderr,
            "lnaconvert: %s: %lld frames, split into %lld utterances of at most %lld frames (the most the viewer "
            "shows)\n",
            name.c_str(), frame, pieces, kMaxFrames);
  }
  return "";
}

std::string Converter::convert(FrameSource *source) {
  std::string e;
  while (source->nextUtterance(&e)) {
    e = utterance(source);
    if (!e.empty()) return e;
  }
  return e;
}
