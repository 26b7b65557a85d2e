// lnaconvert: brings other recognisers' posteriors to the viewer.  Reads
// NumPy arrays (.npy, .npz), Kaldi archives of matrices and text matrices,
// frames by classes, and writes one LNA utterance for each of their
// utterances; or, with -to, turns an LNA file back into NumPy arrays or a
// text matrix.
//
//   lnaconvert [-o OUTPUT] [options] INPUT...
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "columns.h"
#include "convert.h"
#include "file_identity.h"
#include "input_file.h"
#include "kaldi.h"
#include "lna_export.h"
#include "names.h"
#include "npy.h"
#include "npz.h"
#include "output_file.h"
#include "slib.h"
#include "stop_cleanup.h"
#include "text_matrix.h"

namespace {

// The outputs being written, removed if the program fails.
OutputFile output, namesList;

// [[noreturn]] lets callers such as formatOf end on a call to fail with no return value.
[[noreturn]] void fail(const std::string &message) {
  output.abandon();
  namesList.abandon();
  fprintf(stderr, "lnaconvert: %s\n", message.c_str());
  exit(1);
}

// Switches without a value are ints set nonzero when given. firstInput is where the inputs start
// in argv; at argc or beyond there are none and standard input is read.
struct Options {
  char *output = nullptr;
  char *from = nullptr;
  int log = 0;
  int logits = 0;
  char *columns = nullptr;
  char *phones = nullptr;
  char *merge = nullptr;
  char *namesOut = nullptr;
  int noSplit = 0;
  char *to = nullptr;
  int numPhones = 0;
  int firstInput = 0;
};

// A string option that is not given keeps this value: empty in the usage
// listing (where no value would read "(null)"), and told by its address
// from an empty value given on the command line.
char notGiven[] = "";

// String options start at notGiven and go back to nullptr after parsing. Later code therefore
// tests nullptr for "not given", while a given empty value stays "" and can be refused, as -merge
// is. All combination checks run before any file is opened.
void parseCommandLine(int argc, char **argv, Options *o) {
  char *commandLine = nullptr;
  char *none = nullptr;
  o->output = const_cast<char *>("-");
  char **strings[] = {&o->from, &o->columns, &o->phones, &o->merge, &o->namesOut, &o->to};
  for (char **value : strings) *value = notGiven;
  // clang-format off
  Sgetargs(argc, argv, "-h", "-help", none,
           "-o", "%s", &o->output, "output file (-: standard output)",
           "-from", "%s", &o->from, "input format: npy, npz, kaldi or text (without it: by content)",
           "-log", none, &o->log, "the values are natural-log probabilities",
           "-logits", none, &o->logits, "the values are logits: a softmax is applied to each frame",
           "-columns", "%s", &o->columns, "columns to keep, in order: numbers from 1, ranges N-M, names (without it: all)",
           "-phones", "%s", &o->phones, "the columns' names: a list, a Kaldi phones.txt or a JSON vocabulary (without it: 1, 2, ...)",
           "-merge", "%s", &o->merge, "sum the columns whose names share the part before this separator",
           "-names_out", "%s", &o->namesOut, "write the output columns' names, the viewer's -ortho_file",
           "-no_split", none, &o->noSplit, "refuse utterances of 5000 frames or more instead of splitting them",
           "-to", "%s", &o->to, "LNA back to probabilities: npy or text",
           "-num_phones", "%d", &o->numPhones, "phones per frame of the LNA input of -to",
           none,
           &commandLine, &o->firstInput, none, none, none);  // any number of inputs
  // clang-format on
  Sfree(commandLine);
  if (o->firstInput > 0) SgetargsUnknownOptions(argc - o->firstInput, argv + o->firstInput, "-h");
  for (char **value : strings)
    if (*value == notGiven) *value = nullptr;
  if (o->log && o->logits) fail("-log and -logits: the values are one or the other");
  if (o->merge != nullptr && o->phones == nullptr) fail("-merge needs the names of the columns: -phones FILE");
  if (o->merge != nullptr && o->merge[0] == '\0') fail("-merge: the separator is empty");
  if (o->namesOut != nullptr && strcmp(o->namesOut, "-") == 0)
    fail("-names_out -: standard output holds the LNA file; name a file");
  if (o->from != nullptr && strcmp(o->from, "npy") != 0 && strcmp(o->from, "npz") != 0 &&
      strcmp(o->from, "kaldi") != 0 && strcmp(o->from, "text") != 0)
    fail(std::string("-from ") + o->from + ": not npy, npz, kaldi or text");
  if (o->to != nullptr) {
    if (strcmp(o->to, "npy") != 0 && strcmp(o->to, "text") != 0)
      fail(std::string("-to ") + o->to + ": not npy or text");
    if (o->numPhones < 1 || o->numPhones > static_cast<int>(kMaxColumns))
      fail("-to needs -num_phones N, the phones per frame of the LNA file, from 1 to 400");
    // -merge is not tested here: without -phones it has already failed above, and with -phones the
    // -phones test catches it.
    if (o->from || o->log || o->logits || o->columns || o->phones || o->namesOut || o->noSplit)
      fail(
          "-to reads an LNA file: -from, -log, -logits, -columns, -phones, -merge, -names_out and -no_split "
          "do not go with it");
  } else if (o->numPhones != 0) {
    fail("-num_phones is for -to: an input's columns are counted from the input itself");
  }
}

const char *const kNoInput = "not a NumPy array (.npy, .npz), a Kaldi archive of matrices or a text matrix of numbers";

// Whether the first 64 KiB of a stream can begin an input (of the format of
// -from, when given): one that cannot (/dev/zero, random bytes) is refused
// before the rest of it is copied aside.  Text (a Kaldi key or a number may
// still be on its way) goes on.
std::string streamStart(const unsigned char *d, size_t n, const char *from) {
  // Text means every byte is 0x20 or above (other than 0x7f) or one of the six blank controls.
  // UTF-8 therefore passes, while a single NUL or other control byte makes it false.
  bool text = true;
  for (size_t i = 0; i < n && text; i++)
    text =
        (d[i] >= 0x20 && d[i] != 0x7f) || d[i] == '\t' || d[i] == '\n' || d[i] == '\r' || d[i] == '\v' || d[i] == '\f';
  const std::string f = from == nullptr ? "" : from;
  if (f == "npy") return isNpy(d, n) ? "" : "not a NumPy array (no \\x93NUMPY at its start)";
  if (f == "npz") return isZip(d, n) ? "" : "not a zip archive (an .npz begins with PK\\3\\4)";
  if (f == "kaldi") return isKaldiArchive(d, n) || text ? "" : "not a Kaldi archive (no key and matrix at its start)";
  if (f == "text") return isTextMatrix(d, n) || text ? "" : "not a text matrix (control bytes in its first 64 KiB)";
  // Without -from, any of the four formats or plain text will do; formatOf makes the actual choice
  // once the input is open.
  return isNpy(d, n) || isZip(d, n) || isKaldiArchive(d, n) || isTextMatrix(d, n) || text ? "" : kNoInput;
}

// The input's format, by -from or by its first bytes.
std::string formatOf(const InputFile &in, const char *from) {
  // -from is returned as it is, since parseCommandLine has kept it to the four names. The tests
  // run in this order, so bytes that pass both isKaldiArchive and isTextMatrix are read as Kaldi.
  if (from != nullptr) return from;
  const unsigned char *d = in.data();
  const size_t n = in.size();
  if (n == 0) fail(in.label() + ": empty");
  if (isNpy(d, n)) return "npy";
  if (isZip(d, n)) return "npz";
  if (isKaldiArchive(d, n)) return "kaldi";
  if (isTextMatrix(d, n)) return "text";
  fail(in.label() + ": " + kNoInput);
}

std::unique_ptr<FrameSource> sourceFor(const InputFile &in, const std::string &format) {
  if (format == "npy") return std::make_unique<NpySource>(in.data(), in.size(), in.label());
  if (format == "npz") return std::make_unique<NpzSource>(in.data(), in.size(), in.label());
  if (format == "kaldi") return std::make_unique<KaldiSource>(in.data(), in.size(), in.label());
  // Any other format name, which here can only be "text", gets the text reader.
  return std::make_unique<TextMatrixSource>(in.data(), in.size(), in.label());
}

// The Converter's output callback; its context pointer is the nullptr given at construction and is
// unused.
bool writeOutput(void *, const unsigned char *bytes, size_t count, std::string *error) {
  return output.write(bytes, count, error);
}

// Refuses, before anything is written, an output that is a file the run
// reads (an input, the phone list) or the other output: by what the paths
// name, not by how they are spelt.
void refuseToDestroy(const Options &o, int argc, char **argv) {
  // A file the run reads, with how messages name it.
  struct Read {
    std::string what;
    FileIdentity id;
  };
  std::vector<Read> read;
  // No inputs means standard input is read, so it joins the list as well.
  if (o.firstInput >= argc) read.push_back({"standard input", inputIdentity("-")});
  for (int i = o.firstInput; i < argc; i++)
    read.push_back({strcmp(argv[i], "-") == 0 ? std::string("standard input") : std::string("the input ") + argv[i],
                    inputIdentity(argv[i])});
  if (o.phones != nullptr) read.push_back({std::string("the phone list of -phones"), inputIdentity(o.phones)});
  // This local shadows the global OutputFile output within the function.
  const FileIdentity output = outputIdentity(o.output);
  const std::string outputName = strcmp(o.output, "-") == 0 ? "standard output" : std::string("-o ") + o.output;
  for (const Read &r : read) {
    if (sameFile(output, r.id)) fail(outputName + ": " + r.what + "; the output needs a file of its own");
  }
  if (o.namesOut == nullptr) return;
  const FileIdentity names = outputIdentity(o.namesOut);
  for (const Read &r : read) {
    if (sameFile(names, r.id))
      fail(std::string("-names_out ") + o.namesOut + ": " + r.what + "; the names need a file of their own");
  }
  // Also refused when the two paths are spelt the same, whatever sameFile makes of them.
  if (sameFile(names, output) || strcmp(o.namesOut, o.output) == 0)
    fail(std::string("-names_out ") + o.namesOut + ": the file of -o; the names need a file of their own");
}

// Writes one name a line, in the plan's column order. run calls it after every input is converted
// and before the LNA output is committed, so a failure here still abandons both outputs.
void writeNames(const char *path, const ColumnPlan &plan) {
  std::string e;
  if (!namesList.open(path, &e)) fail(e);
  for (const std::string &name : plan.names) {
    if (!namesList.write(name.data(), name.size(), &e) || !namesList.write("\n", 1, &e)) fail(e);
  }
  if (!namesList.commit(&e)) fail(e);
}

void toProbabilities(const Options &o, int argc, char **argv) {
  // No input means standard input, as in the conversion path.
  if (argc - o.firstInput > 1) fail("-to reads one LNA file");
  InputFile in;
  std::string e;
  if (!in.open(o.firstInput < argc ? argv[o.firstInput] : "-", &e)) fail(e);
  setInputBeingRead(in.label());
  LnaUtterances found;
  e = scanLna(in.data(), in.size(), o.numPhones, &found);
  if (!e.empty()) fail(in.label() + ": " + e);
  if (found.lastUnflagged)
    fprintf(stderr, "lnaconvert: %s: the last utterance has no end-of-utterance flag; it is written as it is\n",
            in.label().c_str());
  ExportFormat format = ExportFormat::kText;
  if (strcmp(o.to, "npy") == 0) {
    const std::string name = o.output;
    const auto endsWith = [&name](const char *tail) {
      return name.size() >= strlen(tail) && name.compare(name.size() - strlen(tail), strlen(tail), tail) == 0;
    };
    // An .npz is chosen for more than one utterance or an output named .npz, and a single .npy
    // otherwise. For example, "-" with 2 utterances writes an .npz to standard output, while
    // "out.npy" with 3 utterances fails and suggests "out.npz".
    format = found.count > 1 || endsWith(".npz") ? ExportFormat::kNpz : ExportFormat::kNpy;
    if (format == ExportFormat::kNpz && endsWith(".npy"))
      fail(in.label() + ": " + std::to_string(found.count) + " utterances, which an .npz holds: name the output " +
           name.substr(0, name.size() - 4) + ".npz");
  }
  // Opened only once the input has passed scanLna and the format is settled.
  if (!output.open(o.output, &e)) fail(e);
  e = exportLna(in.data(), in.size(), o.numPhones, format, &output);
  if (!e.empty()) fail(e);
  if (!output.commit(&e)) fail(e);
}

// refuseToDestroy runs before either path opens an output. In the conversion path the -phones list
// is read first, and one Converter then takes every input in turn into the single LNA output. The
// names file and the commit come last.
int run(int argc, char **argv) {
  Options o;
  parseCommandLine(argc, argv, &o);
  refuseToDestroy(o, argc, argv);
  if (o.to != nullptr) {
    toProbabilities(o, argc, argv);
    return 0;
  }
  std::string e;
  NameList names;
  InputFile phones;
  if (o.phones != nullptr) {
    if (!phones.open(o.phones, &e)) fail(e);
    setInputBeingRead(phones.label());
    names.label = phones.label();
    e = readNameList(phones.data(), phones.size(), &names);
    if (!e.empty()) fail(phones.label() + ": " + e);
    if (names.shortened) fprintf(stderr, "lnaconvert: %s: names longer than 255 bytes are cut\n", o.phones);
  }
  ConvertSettings settings;
  // -logits is tested first, though parseCommandLine has already refused it together with -log.
  settings.values = o.logits ? Values::kLogits : o.log ? Values::kLogProbabilities : Values::kProbabilities;
  settings.noSplit = o.noSplit != 0;
  settings.names = o.phones != nullptr ? &names : nullptr;
  settings.merge = o.merge;
  settings.columns = o.columns;
  if (!output.open(o.output, &e)) fail(e);
  Converter converter(settings, writeOutput, nullptr);
  const int inputs = argc - o.firstInput;
  // With no inputs the loop runs once, on standard input.
  for (int i = 0; i < (inputs > 0 ? inputs : 1); i++) {
    InputFile in;
    StreamLimits limits;
    // The lambda holds a reference to o, which outlives every input read in the loop.
    limits.start = [&o](const unsigned char *d, size_t n) { return streamStart(d, n, o.from); };
    if (!in.open(inputs > 0 ? argv[o.firstInput + i] : "-", &e, limits)) fail(e);
    setInputBeingRead(in.label());
    std::unique_ptr<FrameSource> source = sourceFor(in, formatOf(in, o.from));
    e = converter.convert(source.get());
    if (!e.empty()) fail(e);
  }
  if (!converter.planned()) fail("no utterances to convert");
  if (o.namesOut != nullptr) writeNames(o.namesOut, converter.plan());
  if (!output.commit(&e)) fail(e);
  return 0;
}

}  // namespace

// Out-of-memory goes through fail, so open outputs are abandoned and the exit status is 1 rather
// than an uncaught exception.
int main(int argc, char **argv) {
  installStopHandlers();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    fail("out of memory (is a memory limit, ulimit -v, set?)");
  }
}
