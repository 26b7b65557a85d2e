#include "phone_search.h"

#include <string>

#include "lattice_posteriors.h"
#include "lna_writer.h"
#include "phone_set.h"

namespace {

constexpr size_t kRecordBytes = 1 + kPhoneCount;

}  // namespace

// The phone trigram weighs 4 against the acoustics, and the lattice's
// posteriors take the acoustic scores at 1/4.5: the phones then follow the
// language's phone sequences rather than every frame's loudest phone, and a
// frame the picture calls certain is right more often (a larger scale makes
// it more often right still, but its partial pictures then agree with it
// less often).  The beams are narrow and the search is the tree pass alone
// (no flat second pass): on the test recordings the phones are right as
// often as with the wider search, at half the processor time and a lattice
// of a tenth the work (the flat pass is right a little more often, at three
// quarters of the time, its lattice ten times the work).
// Lattice nodes that end in fewer than 3 frames (a phone lasts at least 3)
// are left out: that changes no frame's best phone and moves 0.2 % of a
// frame's probability.  The silence is kept: the word decoder has already
// cut the utterance.
DecoderSettings phoneSearchSettings() {
  return {{"-lw", "4.0"},     {"-bestpathlw", "4.0"}, {"-ascale", "4.5"},
          {"-beam", "1e-30"}, {"-pbeam", "1e-30"},    {"-wbeam", "1e-20"},
          {"-fwdflat", "no"}, {"-min_endfr", "3"},    {"-remove_silence", "no"}};
}

// One word per phone, the sentence markers pronounced as silence.
ps_decoder_t *startPhoneDecoder(const DecoderModels &models, const DecoderSettings &search) {
  std::string dictionary;
  for (const char *phone : kPhoneNames) dictionary += std::string(phone) + " " + phone + "\n";
  std::string dictionaryPath, fillerPath;
  const int dictionaryFd = unnamedFile(dictionary, "phone decoder's dictionary", &dictionaryPath);
  const int fillerFd = unnamedFile("<s> SIL\n</s> SIL\n", "phone decoder's filler dictionary", &fillerPath);
  DecoderSettings settings = {
      {"-hmm", models.hmm}, {"-lm", models.phoneLm}, {"-dict", dictionaryPath}, {"-fdict", fillerPath}};
  for (const auto &setting : search) setSetting(&settings, setting.first, setting.second);
  return startDecoder(decoderConfig(settings, models.verbose), "phone decoder", {dictionaryFd, fillerFd});
}

// The best path of the first pass, which the library gives at any time,
// whereas its lattice exists only once the utterance has ended.  The path's
// frames count from the start of the decoder's stream; its first segment,
// the sentence start, begins at the utterance's first frame.
std::vector<unsigned char> partialPicture(ps_decoder_t *decoder, int heldBack) {
  struct Segment {
    int first, last, phone;
  };
  std::vector<Segment> path;
  int base = -1;
  for (ps_seg_t *segment = ps_seg_iter(decoder); segment != nullptr; segment = ps_seg_next(segment)) {
    int first, last;
    ps_seg_frames(segment, &first, &last);
    if (base < 0) base = first;
    path.push_back(Segment{first - base, last - base, phoneIndex(ps_seg_word(segment))});
  }
  const int frames = path.empty() ? 0 : path.back().last + 1 - heldBack;
  if (frames <= 0) return {};
  std::vector<unsigned char> records(static_cast<size_t>(frames) * kRecordBytes, 255);
  for (int f = 0; f < frames; f++) records[static_cast<size_t>(f) * kRecordBytes] = 0;
  for (const Segment &segment : path) {
    if (segment.phone < 0) continue;
    for (int f = segment.first < 0 ? 0 : segment.first; f <= segment.last && f < frames; f++)
      records[static_cast<size_t>(f) * kRecordBytes + 1 + static_cast<size_t>(segment.phone)] = 0;
  }
  return records;
}

std::vector<unsigned char> finalPicture(ps_decoder_t *decoder, std::vector<int> *bestPath) {
  ps_end_utt(decoder);
  // The hypothesis runs the best-path search and the forward-backward pass
  // that give the lattice its link posteriors.  The lattice is asked for
  // only now: before the utterance's end the library can fail on it.
  ps_get_hyp(decoder, nullptr);
  if (bestPath != nullptr) {
    bestPath->clear();
    for (ps_seg_t *segment = ps_seg_iter(decoder); segment != nullptr; segment = ps_seg_next(segment)) {
      const int phone = phoneIndex(ps_seg_word(segment));
      if (phone >= 0) bestPath->push_back(phone);
    }
  }
  ps_lattice_t *lattice = ps_get_lattice(decoder);
  int frames = 0;
  std::vector<double> posteriors;
  if (lattice != nullptr) posteriors = latticePosteriors(lattice, &frames);
  // No lattice: one frame about which nothing is known, so that every
  // utterance of the stream has its LNA utterance.
  return frames > 0 ? lnaRecords(posteriors, frames) : unknownUtterance();
}

std::vector<unsigned char> unknownUtterance() {
  std::vector<unsigned char> records(kRecordBytes, 255);
  records[0] = 0x80;
  return records;
}
