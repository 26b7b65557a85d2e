// Stop signals: how soon the program ends after SIGTERM in a long
// utterance, and whether the utterance's lattice picture is written.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "live_figures.h"

namespace {

const char *const kLongSpeech[] = {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0920.wav"};

// The time from SIGTERM, sent once the stream shows an utterance of
// `frames` frames, to the program's end; with `twice`, from a second
// SIGTERM 0.1 s after the first; with `pace`, the audio fed at real time.
// Also whether the LNA file is the final (flagged) picture at the end.
double stopLatency(const std::string &audioPath, const std::string &lna, int frames, bool twice, bool pace,
                   bool *final) {
  std::vector<std::string> words{LIVEDECODE_PROGRAM, "-decoder_options", "-vad_postspeech 300", "-lna_file", lna};
  if (pace) words.push_back("-pace");
  words.push_back(audioPath);
  std::vector<char *> argv = argvOf(words);
  int out[2];
  if (pipe(out) != 0) exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  FILE *stream = fdopen(out[0], "r");
  char line[4096];
  double signalled = -1;
  while (fgets(line, sizeof line, stream) != nullptr)
    if (signalled < 0 && atoi(line) >= frames) {
      kill(pid, SIGTERM);
      signalled = monotonic();
      if (twice) {
        usleep(100000);
        kill(pid, SIGTERM);
        signalled = monotonic();
      }
    }
  fclose(stream);
  waitpid(pid, nullptr, 0);
  const double ended = monotonic();
  const std::string bytes = readFile(lna);
  *final = bytes.size() >= 41 && (static_cast<unsigned char>(bytes[bytes.size() - 41]) & 0x80) != 0;
  return signalled < 0 ? -1 : ended - signalled;
}

}  // namespace

void stopFigures(const std::string &folder, int runs) {
  std::vector<short> speech;
  for (int i = 0; i < 2; i++)
    for (const char *name : kLongSpeech) {
      const std::vector<short> one = samplesOf(name);
      speech.insert(speech.end(), one.begin(), one.end());
    }
  const std::string audio = folder + "/long.raw", lna = folder + "/stop.lna";
  writeSamples(audio, speech);
  printf("stop signals, one utterance of %.0f s (utterances end only after 3 s of silence):\n",
         static_cast<double>(speech.size()) / kSampleRate);
  struct Case {
    const char *what;
    int frames;
    bool twice, pace;
  };
  const Case cases[] = {{"SIGTERM at 30 s of the utterance, unpaced", 3000, false, false},
                        {"a second SIGTERM, 0.1 s after the first", 3000, true, false},
                        {"SIGTERM at 3 s of the utterance, paced", 300, false, true}};
  for (const Case &c : cases) {
    std::vector<double> latency;
    int finals = 0;
    for (int r = 0; r < runs; r++) {
      bool final = false;
      latency.push_back(stopLatency(audio, lna, c.frames, c.twice, c.pace, &final));
      finals += final;
    }
    printf("  %-42s to the program's end: median %4.0f ms   max %4.0f ms   lattice picture written: %d of %d\n", c.what,
           1e3 * quantile(latency, 0.5), 1e3 * quantile(latency, 1.0), finals, runs);
  }
  unlink(audio.c_str());
  unlink(lna.c_str());
}
