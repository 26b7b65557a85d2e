// The phone probabilities of a finished utterance, from the phone decoder's
// lattice: every frame's share of the lattice's probability mass that each
// phone holds there.
#ifndef LIVEDECODE_LATTICE_POSTERIORS_H
#define LIVEDECODE_LATTICE_POSTERIORS_H

#include <pocketsphinx.h>

#include <vector>

// frames rows of kPhoneCount values, each row summing to 1 (or all 0 where
// the lattice says nothing).  frames is the lattice's frame count.
std::vector<double> latticePosteriors(ps_lattice_t *lattice, int *frames);

#endif
