#include "lattice_posteriors.h"

#include "phone_set.h"

namespace {

// The lattice node that ends the utterance: the one without exits (the
// latest, should there be more).
ps_latnode_t *finalNode(ps_lattice_t *lattice, int *startFrame) {
  ps_latnode_t *found = nullptr;
  for (ps_latnode_iter_t *it = ps_latnode_iter(lattice); it != nullptr; it = ps_latnode_iter_next(it)) {
    ps_latnode_t *node = ps_latnode_iter_node(it);
    ps_latlink_iter_t *exits = ps_latnode_exits(node);
    if (exits != nullptr) {
      ps_latlink_iter_free(exits);
      continue;
    }
    int16 first, last;
    const int start = ps_latnode_times(node, &first, &last);
    if (found == nullptr || start > *startFrame) {
      found = node;
      *startFrame = start;
    }
  }
  return found;
}

// Adds p to phone in frames first to last, kept inside the utterance.
void addSpan(std::vector<double> *sums, int frames, int phone, int first, int last, double p) {
  if (first < 0) first = 0;
  if (last > frames - 1) last = frames - 1;
  for (int f = first; f <= last; f++) (*sums)[static_cast<size_t>(f) * kPhoneCount + phone] += p;
}

}  // namespace

std::vector<double> latticePosteriors(ps_lattice_t *lattice, int *frames) {
  const int n = ps_lattice_n_frames(lattice);
  *frames = n > 0 ? n : 0;
  std::vector<double> sums(static_cast<size_t>(*frames) * kPhoneCount, 0.0);
  logmath_t *logmath = ps_lattice_get_logmath(lattice);
  // Every link stands for its source word from the source's first frame to
  // the link's end frame, with the link's posterior probability.
  for (ps_latnode_iter_t *it = ps_latnode_iter(lattice); it != nullptr; it = ps_latnode_iter_next(it)) {
    ps_latnode_t *node = ps_latnode_iter_node(it);
    for (ps_latlink_iter_t *li = ps_latnode_exits(node); li != nullptr; li = ps_latlink_iter_next(li)) {
      ps_latlink_t *link = ps_latlink_iter_link(li);
      const int phone = phoneIndex(ps_latlink_baseword(lattice, link));
      if (phone < 0) continue;
      int16 first;
      const int last = ps_latlink_times(link, &first);
      addSpan(&sums, *frames, phone, first, last, logmath_exp(logmath, ps_latlink_prob(lattice, link, nullptr)));
    }
  }
  // No link leaves the final node: it is certain, up to the last frame.
  int finalStart = 0;
  if (ps_latnode_t *node = finalNode(lattice, &finalStart)) {
    const int phone = phoneIndex(ps_latnode_baseword(lattice, node));
    if (phone >= 0) addSpan(&sums, *frames, phone, finalStart, *frames - 1, 1.0);
  }
  // The sums come out within a few parts in a thousand of 1.
  for (int f = 0; f < *frames; f++) {
    double *row = &sums[static_cast<size_t>(f) * kPhoneCount];
    double total = 0;
    for (int i = 0; i < kPhoneCount; i++) total += row[i];
    if (total > 0)
      for (int i = 0; i < kPhoneCount; i++) row[i] /= total;
  }
  return sums;
}
