// How truthful and how cheap livedecode's phone pictures are, on every
// recording of pocketsphinx-testdata that comes with its transcript (12),
// against a forced phone alignment of that transcript:
//  agreement   the share of frames where the final picture's most probable
//              phone is the alignment's phone (all frames together, and the
//              average of the recordings' shares);
//  PER         the phone error rate of the search's best path against the
//              transcript's phones (silence left out of both);
//  certain     of the frames the final picture calls certain (its best
//              phone's byte at most 1, p >= 0.96), the share that is right;
//  promises    of the frames published in a partial picture (one every
//              200 ms of audio, as livedecode writes them while it keeps
//              up), the share whose best phone a later partial picture
//              changes, and the share whose first published phone is the
//              final picture's;
//  cpu         processor time of the phone search per second of audio
//              (decoding with its partial pictures, and the lattice work
//              after each utterance), median of the runs.
// Each recording is one utterance, fed whole to the phone search as the
// phone decoder's thread feeds it.  The forced alignment: a grammar search
// whose words are the 40 phones, the transcript's words spelt out in their
// dictionary phones (every pronunciation the dictionary gives is an
// alternative), optional silence between words; the frames of each phone
// come from the search's segments.
// Settings compared side by side, runs alternating: today's (the built-in
// ones), the earlier ones ("before", 10 frames held back), and any given on the command line as
// "name=-setting value ...", each on top of today's (the setting
// "held_back N" sets the frames that the partial pictures hold back).
// Run by hand:
//   build/plain/bench/livedecode/livedecode_phone_agreement_bench [runs [name=settings ...]]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "decoder_setup.h"
#include "phone_search.h"
#include "phone_set.h"

namespace {

struct Reference {
  const char *recording;
  const char *transcript;
};

// The transcripts as pocketsphinx-testdata gives them (cards.transcription,
// librivox/transcription, goforward.gram's sentence, tidigits.lsn's line of
// the same speaker's 2934z).
const Reference kReferences[] = {
    {"cards/001.wav", "ten of clubs"},
    {"cards/002.wav", "four queen of clubs"},
    {"cards/003.wav", "seven of clubs"},
    {"cards/004.wav", "five five"},
    {"cards/005.wav", "eight of spades four of clubs seven of hearts"},
    {"goforward.raw", "go forward ten meters"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
     "and mister john dashwood had then leisure to consider how much there might be prudently in his power to do for "
     "them"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "he was not an ill disposed young man"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
     "unless to be rather cold hearted and rather selfish is to be ill disposed"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
     "had he married a more a amiable woman he might have been made still more respectable than he was"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "he might even have been made amiable himself"},
    {"tidigits/dhd.2934z.raw", "two nine three four zero"},
};

constexpr size_t kRecord = 1 + kPhoneCount;
constexpr int kEverySamples = 200 * 16;  // a partial picture every 200 ms of audio

// Every pronunciation of every word of the dictionary.
std::map<std::string, std::vector<std::string>> readDictionary(const std::string &path) {
  std::map<std::string, std::vector<std::string>> words;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    std::string word = line.substr(0, blank);
    const size_t variant = word.find('(');
    if (variant != std::string::npos) word.erase(variant);
    words[word].push_back(line.substr(blank + 1));
  }
  return words;
}

// The forced alignment of one recording: the phone of each frame (-1 where
// the alignment has none), and the transcript's phones in the pronunciation
// the alignment chose.
struct Alignment {
  std::vector<int> frames;
  std::vector<int> phones;
};

Alignment forcedAlignment(ps_decoder_t *aligner, const std::vector<short> &samples, const std::string &transcript,
                          const std::map<std::string, std::vector<std::string>> &dictionary) {
  std::string grammar = "#JSGF V1.0;\ngrammar forced;\npublic <utterance> = [ SIL ]";
  for (const std::string &word : wordsOf(transcript)) {
    const auto found = dictionary.find(word);
    if (found == dictionary.end()) {
      fprintf(stderr, "%s: not in the dictionary\n", word.c_str());
      exit(1);
    }
    grammar += " (";
    for (size_t i = 0; i < found->second.size(); i++) grammar += (i ? " | " : " ") + found->second[i];
    grammar += " ) [ SIL ]";
  }
  grammar += ";\n";
  if (ps_set_jsgf_string(aligner, "forced", grammar.c_str()) != 0 || ps_set_search(aligner, "forced") != 0) {
    fprintf(stderr, "the aligner refuses the grammar of \"%s\"\n", transcript.c_str());
    exit(1);
  }
  ps_start_utt(aligner);
  ps_process_raw(aligner, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(aligner);
  Alignment alignment;
  alignment.frames.assign(samples.size() / kFrameSamples, -1);
  for (ps_seg_t *segment = ps_seg_iter(aligner); segment != nullptr; segment = ps_seg_next(segment)) {
    int first, last;
    ps_seg_frames(segment, &first, &last);
    int phone = phoneIndex(ps_seg_word(segment));
    if (phone < 0) phone = phoneIndex("SIL");  // noise: the pictures can only call it silence
    if (phone != phoneIndex("SIL")) alignment.phones.push_back(phone);
    for (int f = std::max(first, 0); f <= last && f < static_cast<int>(alignment.frames.size()); f++)
      alignment.frames[static_cast<size_t>(f)] = phone;
  }
  return alignment;
}

std::vector<int> bestPhones(const std::vector<unsigned char> &records, std::vector<int> *bytes = nullptr) {
  std::vector<int> best(records.size() / kRecord, -1);
  if (bytes != nullptr) bytes->assign(best.size(), 255);
  for (size_t f = 0; f < best.size(); f++) {
    int lowest = 255;
    for (int i = 0; i < kPhoneCount; i++) {
      const int b = records[f * kRecord + 1 + static_cast<size_t>(i)];
      if (b < lowest) {
        lowest = b;
        best[f] = i;
      }
    }
    if (bytes != nullptr) (*bytes)[f] = lowest;
  }
  return best;
}

// Edits (substitutions, insertions, deletions) from a to b.
int editDistance(const std::vector<int> &a, const std::vector<int> &b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); i++) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); j++) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<int> withoutSilence(const std::vector<int> &phones) {
  std::vector<int> kept;
  for (int phone : phones)
    if (phone != phoneIndex("SIL")) kept.push_back(phone);
  return kept;
}

struct Figures {
  long frames = 0, agreeing = 0, certain = 0, certainRight = 0;
  double shareSum = 0;
  int recordings = 0;
  long referencePhones = 0, phoneErrors = 0;
  long published = 0, revised = 0, firstFinal = 0, compared = 0;
  std::vector<double> decodeSeconds, latticeSeconds, longestLattice;  // per run
};

// One recording through the phone search as the phone decoder's thread
// runs it; adds its figures.  The processor times go to *decode and
// *lattice.
void measure(ps_decoder_t *search, int heldBack, const std::vector<short> &samples, const Alignment &alignment,
             bool count, Figures *figures, double *decode, double *lattice) {
  std::vector<std::vector<int>> partials;
  const double start = threadSeconds();
  ps_start_utt(search);
  for (size_t at = 0; at < samples.size(); at += kEverySamples) {
    const size_t part = std::min<size_t>(kEverySamples, samples.size() - at);
    ps_process_raw(search, &samples[at], part, FALSE, FALSE);
    if (part < static_cast<size_t>(kEverySamples)) break;
    const std::vector<int> picture = bestPhones(partialPicture(search, heldBack));
    if (picture.size() > (partials.empty() ? 0 : partials.back().size())) partials.push_back(picture);
  }
  const double decoded = threadSeconds();
  std::vector<int> path;
  const std::vector<unsigned char> records = finalPicture(search, &path);
  const double ended = threadSeconds();
  *decode += decoded - start;
  *lattice += ended - decoded;
  if (!count) return;

  std::vector<int> bytes;
  const std::vector<int> final = bestPhones(records, &bytes);
  long frames = 0, agreeing = 0;
  for (size_t f = 0; f < alignment.frames.size(); f++) {
    if (alignment.frames[f] < 0) continue;
    frames++;
    const bool right = f < final.size() && final[f] == alignment.frames[f];
    agreeing += right;
    if (f < final.size() && bytes[f] <= 1) {
      figures->certain++;
      figures->certainRight += right;
    }
  }
  figures->frames += frames;
  figures->agreeing += agreeing;
  figures->shareSum += frames ? static_cast<double>(agreeing) / frames : 0;
  figures->recordings++;
  const std::vector<int> reference = withoutSilence(alignment.phones);
  figures->referencePhones += static_cast<long>(reference.size());
  figures->phoneErrors += editDistance(withoutSilence(path), reference);
  // The partial pictures' promises.
  for (size_t p = 0; p < partials.size(); p++) {
    const size_t from = p == 0 ? 0 : partials[p - 1].size();
    for (size_t f = from; f < partials[p].size(); f++) {
      figures->published++;
      bool changed = false;
      for (size_t later = p + 1; later < partials.size(); later++)
        changed = changed || partials[later][f] != partials[p][f];
      figures->revised += changed;
      if (f < final.size()) {
        figures->compared++;
        figures->firstFinal += partials[p][f] == final[f];
      }
    }
  }
}

struct Variant {
  std::string name;
  DecoderSettings settings;
  int heldBack;  // the partial pictures' frames held back
};

DecoderSettings earlierSettings() {
  return {{"-lw", "2.0"},     {"-fwdflatlw", "2.0"}, {"-bestpathlw", "2.0"},
          {"-ascale", "2.0"}, {"-min_endfr", "3"},   {"-remove_silence", "no"}};
}

double percent(long part, long whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 3;
  if (runs < 1) {
    fprintf(stderr, "usage: %s [runs [name=-setting value ...]...]\n", argv[0]);
    return 2;
  }
  std::vector<Variant> variants = {{"before", earlierSettings(), 10},
                                   {"today", phoneSearchSettings(), kHeldBackFrames}};
  for (int i = 2; i < argc; i++) {
    const char *equals = strchr(argv[i], '=');
    if (equals == nullptr) {
      fprintf(stderr, "%s: not name=settings\n", argv[i]);
      return 2;
    }
    Variant variant{std::string(argv[i], static_cast<size_t>(equals - argv[i])), phoneSearchSettings(),
                    kHeldBackFrames};
    const std::vector<std::string> words = wordsOf(equals + 1);
    for (size_t w = 0; w + 1 < words.size(); w += 2)
      if (words[w] == "held_back")
        variant.heldBack = atoi(words[w + 1].c_str());
      else
        setSetting(&variant.settings, words[w], words[w + 1]);
    variants.push_back(variant);
  }
  setLibraryLog(0);
  const DecoderModels models = benchModels(nullptr);
  const auto dictionary = readDictionary(models.dict);

  // The forced alignments, once.
  std::string phoneDictionary;
  for (const char *phone : kPhoneNames) phoneDictionary += std::string(phone) + " " + phone + "\n";
  std::string dictionaryPath;
  const int dictionaryFd = unnamedFile(phoneDictionary, "aligner's dictionary", &dictionaryPath);
  ps_decoder_t *aligner = startDecoder(
      decoderConfig(
          {{"-hmm", models.hmm}, {"-lm", models.phoneLm}, {"-dict", dictionaryPath}, {"-remove_silence", "no"}}, 0),
      "aligner", {dictionaryFd});
  std::vector<std::vector<short>> recordings;
  std::vector<Alignment> alignments;
  double audioSeconds = 0;
  for (const Reference &reference : kReferences) {
    recordings.push_back(samplesOf(reference.recording));
    alignments.push_back(forcedAlignment(aligner, recordings.back(), reference.transcript, dictionary));
    audioSeconds += static_cast<double>(recordings.back().size()) / 16000;
  }
  ps_free(aligner);

  std::vector<Figures> figures(variants.size());
  std::vector<ps_decoder_t *> searches;
  for (const Variant &variant : variants) searches.push_back(startPhoneDecoder(models, variant.settings));
  for (int run = 0; run < runs; run++)
    for (size_t v = 0; v < variants.size(); v++) {
      double decode = 0, lattice = 0, longest = 0;
      for (size_t r = 0; r < recordings.size(); r++) {
        const double before = lattice;
        measure(searches[v], variants[v].heldBack, recordings[r], alignments[r], run == 0, &figures[v], &decode,
                &lattice);
        longest = std::max(longest, lattice - before);
      }
      figures[v].decodeSeconds.push_back(decode);
      figures[v].latticeSeconds.push_back(lattice);
      figures[v].longestLattice.push_back(longest);
    }
  for (ps_decoder_t *search : searches) ps_free(search);

  printf("phone pictures against a forced phone alignment: %zu recordings, %.1f s, %ld aligned frames; load %.1f\n",
         recordings.size(), audioSeconds, figures[0].frames, loadAverage());
  const double beforeCpu = quantile(figures[0].decodeSeconds, 0.5) + quantile(figures[0].latticeSeconds, 0.5);
  const double beforeLattice = quantile(figures[0].latticeSeconds, 0.5);
  for (size_t v = 0; v < variants.size(); v++) {
    const Figures &f = figures[v];
    const double cpu = quantile(f.decodeSeconds, 0.5) + quantile(f.latticeSeconds, 0.5);
    const double lattice = quantile(f.latticeSeconds, 0.5);
    printf("%s:", variants[v].name.c_str());
    for (const auto &setting : variants[v].settings) printf(" %s %s", setting.first.c_str(), setting.second.c_str());
    printf(" (partial pictures: %d frames held back)\n", variants[v].heldBack);
    printf(
        "  agreement %.1f %% of frames (average of recordings %.1f %%)   PER %.1f %%   certain frames right %.1f %% "
        "(%.1f %% of frames certain)\n",
        percent(f.agreeing, f.frames), 100.0 * f.shareSum / f.recordings, percent(f.phoneErrors, f.referencePhones),
        percent(f.certainRight, f.certain), percent(f.certain, f.frames));
    printf("  partial pictures: %.1f %% of published frames revised, %.1f %% first published equal to the final\n",
           percent(f.revised, f.published), percent(f.firstFinal, f.compared));
    printf(
        "  cpu per second of audio %.4f s (%.2fx before; decoding %.4f s, lattice %.4f s = %.2fx before, longest "
        "lattice %.0f ms), median of %d runs\n",
        cpu / audioSeconds, cpu / beforeCpu, quantile(f.decodeSeconds, 0.5) / audioSeconds, lattice / audioSeconds,
        lattice / beforeLattice, 1e3 * quantile(f.longestLattice, 0.5), runs);
  }
  return 0;
}
