// The usage listing, byte for byte: a help word makes Sgetargs print it on
// standard output and exit with status 0, nothing on standard error.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"

namespace {

// Runs main in a child with argv {"prog", "-h"} and checks that the listing
// is exactly `listing`.
void expectListing(const std::function<void(int, char **)> &main, const std::string &listing) {
  auto r = runInChild([&] {
    char name[] = "prog", help[] = "-h";
    char *argv[] = {name, help, nullptr};
    main(2, argv);
    printf("Sgetargs returned\n");
  });
  EXPECT_EQ(visible(r.out), visible(listing));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

std::string spaces(size_t n) {
  return std::string(n, ' ');
}

TEST(Usage, DisplayProgram) {
  auto r = runInChild([] {
    char name[] = "/opt/bin/hypdisplay", help[] = "-help";
    char *argv[] = {name, help, nullptr};
    int width = 78;
    Sgetargs(2, argv, "-h", "-help", nullptr, "-width", "%d", &width, "number of characters across the screen", nullptr,
             nullptr);
  });
  EXPECT_EQ(r.out,
            "syntax: hypdisplay {options}\n"
            "    -h, -help  this message\n"
            "    -width 78  number of characters across the screen\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Usage, EveryKindOfLine) {
  expectListing(
      [](int argc, char **argv) {
        int verbose = 1, n = 10, extra = 0;
        float scale = 0.5f;
        char *out = const_cast<char *>("/tmp/some/long/path"), *label = nullptr, *line = nullptr;
        FILE *in = nullptr, *output = stdout;
        Sgetargs(argc, argv, "-h", "-help", nullptr,               //
                 "-v", nullptr, &verbose, "verbose output",        //
                 "-n", "%d", &n, "number of items",                //
                 "-scale", "%f", &scale, "scale factor",           //
                 "-o", "%s", &out, "output file name",             //
                 "-lab", "%s", &label, "label",                    //
                 nullptr,                                          //
                 "infile", "r", &in, nullptr, "input file",        //
                 "outfile", "w", &output, nullptr, "output file",  //
                 &line, &extra, nullptr, nullptr, nullptr);
      },
      "syntax: prog {options} infile [outfile] [files...]\n"
      "    -h, -help       this message\n"
      "    -v              verbose output\n"
      "    -n     10       number of items\n"
      "    -scale 0.500000 scale factor\n"
      "    -o     /tmp/some/long/path\n"
      "                    output file name\n"
      "    -lab   (null)   label\n"
      "    infile          input file\n"
      "    [outfile]       output file\n");
}

TEST(Usage, HelpNamesOnly) {
  expectListing([](int argc, char **argv) { Sgetargs(argc, argv, "-h", "-help", nullptr, nullptr, nullptr); },
                "syntax: prog {options}\n"
                "    -h, -help  this message\n");
  expectListing([](int argc, char **argv) { Sgetargs(argc, argv, "-h", "-help", "-?", nullptr, nullptr, nullptr); },
                "syntax: prog {options}\n"
                "    -h, -help, -?  this message\n");
}

// A value text of 10 characters counts towards the value width and stays on
// its line; one of 11 does not count and puts its description on the next.
TEST(Usage, TenAndElevenCharacterValues) {
  expectListing(
      [](int argc, char **argv) {
        char *ten = const_cast<char *>("abcdefghij"), *eleven = const_cast<char *>("abcdefghijk");
        Sgetargs(argc, argv, "-h", "-help", nullptr, "-a", "%s", &ten, "ten", "-b", "%s", &eleven, "eleven", nullptr,
                 nullptr);
      },
      "syntax: prog {options}\n"
      "    -h, -help     this message\n"
      "    -a abcdefghij ten\n"
      "    -b abcdefghijk\n"
      "                  eleven\n");
  // Alone, the 11 characters leave the value width 0: the column is the help
  // names' and the value overruns its field.
  expectListing(
      [](int argc, char **argv) {
        char *eleven = const_cast<char *>("abcdefghijk");
        Sgetargs(argc, argv, "-h", "-help", nullptr, "-b", "%s", &eleven, "eleven", nullptr, nullptr);
      },
      "syntax: prog {options}\n"
      "    -h, -help  this message\n"
      "    -b abcdefghijk\n"
      "               eleven\n");
}

// A long name widens the whole column; a long value still breaks its line,
// which keeps the spaces that fill the value's field.
TEST(Usage, LongNameWidensTheColumn) {
  expectListing(
      [](int argc, char **argv) {
        int flag = 0;
        char *eleven = const_cast<char *>("abcdefghijk");
        Sgetargs(argc, argv, "-h", "-help", nullptr, "-a-very-long-flag-name", nullptr, &flag, "a flag", "-s", "%s",
                 &eleven, "eleven", nullptr, nullptr);
      },
      "syntax: prog {options}\n"
      "    -h, -help" +
          spaces(15) + "this message\n" +
          "    -a-very-long-flag-name  a flag\n"
          "    -s abcdefghijk" +
          spaces(10) + "\n" + spaces(28) + "eleven\n");
}

TEST(Usage, ValueLongerThanAnyBuffer) {
  static const std::string value(1500, 'p');
  expectListing(
      [](int argc, char **argv) {
        char *out = const_cast<char *>(value.c_str());
        Sgetargs(argc, argv, "-h", "-help", nullptr, "-o", "%s", &out, "out", nullptr, nullptr);
      },
      "syntax: prog {options}\n"
      "    -h, -help  this message\n"
      "    -o " +
          value + "\n" + spaces(15) + "out\n");
}

// Groups without a stream and groups with a default are both optional:
// bracketed, and 2 wider in the name column.
TEST(Usage, FileGroups) {
  expectListing(
      [](int argc, char **argv) {
        FILE *in = nullptr, *optional = stdin;
        Sgetargs(argc, argv, "-h", nullptr, nullptr,                //
                 "label", "r", nullptr, nullptr, "a label",         //
                 "in", "r", &in, nullptr, "input",                  //
                 "opt", "r", &optional, nullptr, "optional input",  //
                 nullptr);
      },
      "syntax: prog {options} [label] in [opt]\n"
      "    -h       this message\n"
      "    [label]  a label\n"
      "    in       input\n"
      "    [opt]    optional input\n");
}

// A listing that cannot be written is a failure, buffered or not.
TEST(Usage, FailedWriteIsReported) {
  for (bool unbuffered : {false, true}) {
    auto r = runInChild([unbuffered] {
      if (!freopen("/dev/full", "w", stdout)) _exit(99);
      if (unbuffered) setvbuf(stdout, nullptr, _IONBF, 0);
      char name[] = "prog", help[] = "-h";
      char *argv[] = {name, help, nullptr};
      int width = 78;
      Sgetargs(2, argv, "-h", "-help", nullptr, "-width", "%d", &width, "width", nullptr, nullptr);
    });
    expectFatal(r, ENOSPC, std::string("prog: Sgetargs: write to standard output: ") + strerror(ENOSPC) + "\n");
  }
}

}  // namespace
