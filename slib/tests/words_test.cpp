// Word lists and strings.  Every list is one block: its layout (pointer
// table, then word pointers, then text) is checked by address arithmetic
// against the input bytes.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"
#include "support/files.h"
#include "whole_text.h"

namespace {

using Words = std::vector<std::string>;

FILE *streamOf(const std::string &content) {
  FILE *stream = tmpfile();
  fwrite(content.data(), 1, content.size(), stream);
  rewind(stream);
  return stream;
}

TEST(SstrAdd, JoinsUpToTheNullArgument) {
  const struct {
    char *joined;
    const char *expected;
  } cases[] = {
      {SstrAdd("ab", "cd", nullptr), "abcd"},
      {SstrAdd("ab", nullptr), "ab"},
      {SstrAdd("", nullptr), ""},
      {SstrAdd("", "x", "", "yz", "", nullptr), "xyz"},
      {SstrAdd("a", "b", "c", "d", "e", "f", "g", nullptr), "abcdefg"},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(c.joined, c.expected);
    Sfree(c.joined);
  }
}

// A line list: n pointers, then the input with every newline made a NUL (and
// one added where the last line had none); entry i just after newline i - 1.
void expectLineList(char **list, int n, const std::string &input, const Words &lines) {
  ASSERT_EQ(n, static_cast<int>(lines.size())) << visible(input);
  std::string text = input;
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      text[i] = '\0';
      starts.push_back(i + 1);
    }
  }
  char *area = reinterpret_cast<char *>(list + n);
  EXPECT_EQ(memcmp(area, text.data(), text.size()), 0) << visible(input);
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(list[i], area + starts[static_cast<size_t>(i)]) << visible(input) << " line " << i;
    EXPECT_EQ(list[i], lines[static_cast<size_t>(i)]) << visible(input) << " line " << i;
  }
}

const struct ListCase {
  std::string input;
  Words lines;
} listCases[] = {
    {"a\n\nb\n", {"a", "", "b"}},
    {"a\n\nb", {"a", "", "b"}},
    {"one", {"one"}},
    {"\n", {""}},
    {"\n\n", {"", ""}},
    {"a b\r\n\tc\n", {"a b\r", "\tc"}},
    {std::string("a\0b\nc", 5), {"a", "c"}},  // a NUL ends what the line shows
    {"", {}},                                 // no line at all
};

// A file is read straight into the list; a stream without a descriptor of
// its own (in memory) goes through a copy.  Both give the same list.
FILE *memoryStreamOf(const std::string &content) {
  FILE *stream = fmemopen(nullptr, content.size() + 1, "w+");  // its buffer goes with fclose
  fwrite(content.data(), 1, content.size(), stream);
  rewind(stream);
  return stream;
}

TEST(SfreadList, OneBlockOfPointersThenText) {
  for (FILE *(*open)(const std::string &) : {streamOf, memoryStreamOf}) {
    for (const ListCase &c : listCases) {
      FILE *stream = open(c.input);
      int n = -1;
      char **list = SfreadList(stream, &n);
      expectLineList(list, n, c.input, c.lines);
      Sfree(list);
      fclose(stream);
    }
  }
}

// Lines of every length from 0 to 299 over a text of several hundred
// kilobytes, so that every line end falls at every place of the blocks in
// which the text is counted and split; with and without a final newline.
TEST(SfreadList, LongTextOfLinesOfEveryLength) {
  std::string input;
  Words lines;
  for (int round = 0; input.size() < 300000; round++) {
    for (int length = 0; length < 300; length++) {
      lines.push_back(std::string(static_cast<size_t>(length), static_cast<char>('a' + (length + round) % 26)));
      input += lines.back() + "\n";
    }
  }
  for (const bool ended : {true, false}) {
    if (!ended) input += "tail", lines.push_back("tail");
    for (FILE *(*open)(const std::string &) : {streamOf, memoryStreamOf}) {
      FILE *stream = open(input);
      int n = -1;
      char **list = SfreadList(stream, &n);
      ASSERT_EQ(n, static_cast<int>(lines.size()));
      char *area = reinterpret_cast<char *>(list + n);
      EXPECT_EQ(list[0], area);
      for (int i = 0; i < n; i++) ASSERT_EQ(list[i], lines[static_cast<size_t>(i)]) << "line " << i;
      EXPECT_EQ(list[n - 1] + lines.back().size() + 1, area + input.size() + !ended);  // the text ends the block
      Sfree(list);
      fclose(stream);
    }
  }
}

// The bytes read are what counts: should a file change between the counting
// of its lines and the reading, the list is still that of the bytes read.
TEST(SfreadList, FileThatChangedAfterItsLinesWereCounted) {
  const struct {
    std::string input;
    size_t newlines;
    bool ended;
    Words lines;
  } cases[] = {
      {"a\nb\nc\n", 2, true, {"a", "b", "c"}},   // fewer lines counted
      {"a\nb\nc\n", 5, true, {"a", "b", "c"}},   // more
      {"a\nb\nc\n", 2, false, {"a", "b", "c"}},  // the last newline not seen
      {"a\nb\nc", 2, true, {"a", "b", "c"}},     // the last newline seen, now gone
      {"a\nbc\n", 2, false, {"a", "bc"}},        // as many newlines, one moved to the end
  };
  for (const auto &c : cases) {
    FILE *stream = streamOf(c.input);
    int n = -1;
    char **list = slib::listOfCountedFile(stream, 0, static_cast<int>(c.input.size()), c.newlines, c.ended, &n);
    expectLineList(list, n, c.input, c.lines);
    Sfree(list);
    fclose(stream);
  }
}

// A pipe cannot be measured: the seek to its end is fatal.
TEST(SfreadList, PipeCannotSeek) {
  auto r = runInChild(
      [] {
        int n;
        SfreadList(stdin, &n);
      },
      "a\nb\n");
  expectFatal(r, ESPIPE, "Sfseek(" + hex(stdin) + ", 0, 2): " + strerror(ESPIPE) + "\n");
}

TEST(SfreadList, ReadsTheRestOfTheStream) {
  FILE *stream = streamOf("skip\nx\ny");
  fseek(stream, 5, SEEK_SET);
  int n;
  char **list = SfreadList(stream, &n);
  expectLineList(list, n, "x\ny", {"x", "y"});
  Sfree(list);
  fclose(stream);
}

TEST(SreadList, ReadsAFileByName) {
  TempFile file("first\nsecond\n");
  int n;
  char **list = SreadList(file.path().c_str(), &n);
  expectLineList(list, n, "first\nsecond\n", {"first", "second"});
  Sfree(list);
}

// A list of word lists: n row pointers, then per line its word pointers and
// a null, then a copy of each line with its NUL, split in place (a NUL over
// the separator after each word).
void expectListList(char ***rows, int n, const std::string &input, const std::vector<Words> &expected) {
  ASSERT_EQ(n, static_cast<int>(expected.size())) << visible(input);
  // The lines as the line list shows them, and the expected text area.
  std::vector<std::string> lines;
  size_t start = 0;
  std::string padded = input;
  if (!padded.empty() && padded.back() != '\n') padded += '\n';
  for (size_t i = 0; i < padded.size(); i++) {
    if (padded[i] == '\n') {
      const std::string line = padded.substr(start, i - start);
      lines.push_back(line.substr(0, line.find('\0')));  // a NUL ends what the line shows
      start = i + 1;
    }
  }
  size_t wordPointers = 0;
  for (const Words &w : expected) wordPointers += w.size() + 1;
  char **firstWordPointer = reinterpret_cast<char **>(rows + n);
  char *text = reinterpret_cast<char *>(firstWordPointer + wordPointers);
  char **word = firstWordPointer;
  for (int i = 0; i < n; i++) {
    const Words &w = expected[static_cast<size_t>(i)];
    const std::string &line = lines[static_cast<size_t>(i)];
    std::string split = line;
    std::vector<size_t> offsets;
    for (size_t p = line.find_first_not_of(" \t\n"); p != std::string::npos; p = line.find_first_not_of(" \t\n", p)) {
      offsets.push_back(p);
      p = line.find_first_of(" \t\n", p);
      if (p == std::string::npos) break;
      split[p] = '\0';
    }
    ASSERT_EQ(offsets.size(), w.size()) << visible(input) << " line " << i;
    EXPECT_EQ(rows[i], word) << visible(input) << " line " << i;
    EXPECT_EQ(memcmp(text, split.c_str(), split.size() + 1), 0) << visible(input) << " line " << i;
    for (size_t k = 0; k < w.size(); k++) {
      EXPECT_EQ(rows[i][k], text + offsets[k]);
      EXPECT_STREQ(rows[i][k], w[k].c_str());
    }
    EXPECT_EQ(rows[i][w.size()], nullptr);
    word += w.size() + 1;
    text += split.size() + 1;
  }
}

TEST(SfreadListList, OneBlockOfRowsWordPointersAndSplitText) {
  const struct {
    std::string input;
    std::vector<Words> rows;
  } cases[] = {
      {"a b\n\n  c\td  \n", {{"a", "b"}, {}, {"c", "d"}}},
      {"x", {{"x"}}},
      {"\t \n", {{}}},
      {"", {}},
      {"one two three\nfour\r\n", {{"one", "two", "three"}, {"four\r"}}},
      {std::string("p q\0r s\nt", 9), {{"p", "q"}, {"t"}}},
  };
  for (const auto &c : cases) {
    FILE *stream = streamOf(c.input);
    int n = -1;
    char ***rows = SfreadListList(stream, &n);
    expectListList(rows, n, c.input, c.rows);
    Sfree(rows);
    fclose(stream);
  }
}

TEST(SlistIndex, FirstMatchOrFatal) {
  char a[] = "a", b[] = "b", b2[] = "b";
  char *list[] = {a, b, b2};
  EXPECT_EQ(SlistIndex("a", list, 3), 0);
  EXPECT_EQ(SlistIndex("b", list, 3), 1);
  auto r = runInChild([&] { SlistIndex("b", list, 1); });  // only the first n entries count
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "SlistIndex: Can't find entry for b\n");
  r = runInChild([&] {
    SlibCommandName = const_cast<char *>("prog");
    SlistIndex("zz", list, 0);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "prog: SlistIndex: Can't find entry for zz\n");
}

const struct WordCase {
  const char *s;
  Words words;
} wordCases[] = {
    {"", {}},
    {" \t\n \n", {}},
    {"a", {"a"}},
    {"  a  bb\t\tccc\n", {"a", "bb", "ccc"}},
    {"x\ry,z", {"x\ry,z"}},
    {"\n\tlast", {"last"}},
};

TEST(ScountWords, CountsRunsBetweenBlanksTabsAndNewlines) {
  for (const WordCase &c : wordCases) EXPECT_EQ(ScountWords(c.s), static_cast<int>(c.words.size())) << visible(c.s);
}

// A word list: n pointers, then the words packed with their NULs.
TEST(Sstr2words, OneBlockOfPointersThenPackedWords) {
  for (const WordCase &c : wordCases) {
    int n = -1;
    char **list = Sstr2words(c.s, &n);
    ASSERT_EQ(n, static_cast<int>(c.words.size())) << visible(c.s);
    char *place = reinterpret_cast<char *>(list + n);
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(list[i], place);
      EXPECT_STREQ(list[i], c.words[static_cast<size_t>(i)].c_str());
      place += c.words[static_cast<size_t>(i)].size() + 1;
    }
    Sfree(list);
  }
}

}  // namespace
