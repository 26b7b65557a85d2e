// Text tables written in both styles and read back as one block, number
// matrices, and the magic-string check.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"

namespace {

// A table as the writers take it; nullptr entries stay null fields.
class Rows {
 public:
  Rows(std::initializer_list<std::vector<const char *>> rows) {
    for (const auto &row : rows) fields_.push_back(row);
    for (auto &row : fields_) pointers_.push_back(const_cast<char **>(row.data()));
  }
  char ***get() { return pointers_.data(); }
  int size() const { return static_cast<int>(pointers_.size()); }

 private:
  std::vector<std::vector<const char *>> fields_;
  std::vector<char **> pointers_;
};

FILE *streamOf(const std::string &content) {
  FILE *stream = tmpfile();
  fwrite(content.data(), 1, content.size(), stream);
  rewind(stream);
  return stream;
}

std::string contentOf(FILE *stream) {
  fflush(stream);
  rewind(stream);
  std::string content;
  for (int c; (c = getc(stream)) != EOF;) content += static_cast<char>(c);
  return content;
}

TEST(SwriteTable, SeparatorPositionCarriesFromRowToRow) {
  struct {
    Rows rows;
    const char *separators;
    const char *expected;
  } cases[] = {
      {{{"a", "b", "c", nullptr}, {"d", nullptr}}, nullptr, "a b c\nd\n"},
      {{{"a", "b", "c", "d", nullptr}, {"e", "f", "g", nullptr}}, ",;:", "a;b:c:d\ne:f:g\n"},
      {{{"a", "b", nullptr}, {"c", "d", nullptr}, {"e", "f", nullptr}, {"g", "h", nullptr}},
       "0123",
       "a1b\nc2d\ne3f\ng3h\n"},
      {{{"a", "b", "", "c", nullptr}}, "\t", "a\tb\n"},  // the row ends at its first empty field
      {{{"", "x", nullptr}, {nullptr}}, " ", "\n\n"},    // or at an empty or null first field
      {{{"a", "b", nullptr}}, "", "ab\n"},               // no separator characters: nothing between
      {{{"only", nullptr}}, "xyz", "only\n"},
  };
  for (auto &c : cases) {
    auto r = runInChild([&] { SwriteTable(c.rows.get(), c.rows.size(), c.separators); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible(c.expected));
  }
}

// Trailing null fields are left out; a null before the last non-null field
// is an empty field, so later columns keep their places.
TEST(SfprintTable, TabSeparatedRowsThenAnEmptyLine) {
  struct {
    Rows rows;
    int nCols;
    const char *expected;
  } cases[] = {
      {{{"a", "b", nullptr, nullptr}}, 4, "a\tb\n\n"},
      {{{"a", "b", "c"}, {"d", "e", nullptr}}, 3, "a\tb\tc\nd\te\n\n"},
      {{{"a", nullptr, "c"}}, 3, "a\t\tc\n\n"},
      {{{nullptr, nullptr}}, 2, "\n\n"},
      {{{nullptr, "b"}}, 2, "\tb\n\n"},
      {{{"a", "b"}}, 1, "a\n\n"},  // fields from nCols on are not looked at
      {{}, 3, "\n"},
  };
  for (auto &c : cases) {
    FILE *stream = tmpfile();
    SfprintTable(c.rows.get(), c.rows.size(), c.nCols, stream);
    EXPECT_EQ(visible(contentOf(stream)), visible(c.expected));
    fclose(stream);
  }
}

// The block: R row pointers, R x K cells (row r starting at cell r x K),
// then each field's text with its NUL, in row and field order.
void expectTable(char ***rows, int nRows, int nCols, const std::vector<std::vector<const char *>> &expected,
                 const std::string &input) {
  ASSERT_EQ(nRows, static_cast<int>(expected.size())) << visible(input);
  ASSERT_EQ(nCols, expected.empty() ? 0 : static_cast<int>(expected[0].size())) << visible(input);
  char **cells = reinterpret_cast<char **>(rows + nRows);
  char *text = reinterpret_cast<char *>(cells + static_cast<size_t>(nRows) * nCols);
  for (int r = 0; r < nRows; r++) {
    EXPECT_EQ(rows[r], cells + static_cast<size_t>(r) * nCols) << visible(input);
    for (int k = 0; k < nCols; k++) {
      const char *want = expected[static_cast<size_t>(r)][static_cast<size_t>(k)];
      if (want == nullptr) {
        EXPECT_EQ(rows[r][k], nullptr) << visible(input) << " cell " << r << "," << k;
        continue;
      }
      EXPECT_EQ(rows[r][k], text) << visible(input) << " cell " << r << "," << k;
      EXPECT_STREQ(rows[r][k], want);
      text += strlen(want) + 1;
    }
  }
}

TEST(SfscanTable, OneBlockOfRowsCellsAndTexts) {
  const std::string longField(600, 'p');
  const struct {
    std::string input;
    std::vector<std::vector<const char *>> rows;
  } cases[] = {
      {"a b c\n# comment\n\nd e\n", {{"a", "b", "c"}, {"d", "e", nullptr}}},
      {"#no blank after\n  # data\n", {{"#", "data"}}},
      {"", {}},
      {"# only\n\n#\n", {}},
      {" \t\n", {{}}},
      {"a\n \t\nb\tc", {{"a", nullptr}, {nullptr, nullptr}, {"b", "c"}}},
      {"x\r\n\t\ty  z\n", {{"x\r", nullptr}, {"y", "z"}}},
      {std::string("a b\0c\n\0#d\n", 11), {{"a", "b"}, {"c", nullptr}}},  // a NUL ends a line too
      // Fields and runs of blanks and tabs longer than the blocks in which a
      // line is searched, and a line longer than the first line buffer.
      {std::string(40, ' ') + std::string(37, 'y') + std::string(17, '\t') + "z \t" + std::string(16, 'w') + "\n",
       {{"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "z", "wwwwwwwwwwwwwwww"}}},
      {longField + " q\nr\n", {{longField.c_str(), "q"}, {"r", nullptr}}},
  };
  for (const auto &c : cases) {
    FILE *stream = streamOf(c.input);
    int nRows = -1, nCols = -1;
    char ***table = SfscanTable(stream, &nRows, &nCols);
    expectTable(table, nRows, nCols, c.rows, c.input);
    Sfree(table);
    fclose(stream);
  }
}

TEST(SfscanTable, ReadsBackWhatSfprintTableWrote) {
  Rows rows = {{"alpha", "b", "c"}, {"d", nullptr, nullptr}, {"e", "f", nullptr}};
  FILE *stream = tmpfile();
  SfprintTable(rows.get(), rows.size(), 3, stream);
  rewind(stream);
  int nRows, nCols;
  char ***table = SfscanTable(stream, &nRows, &nCols);
  expectTable(table, nRows, nCols, {{"alpha", "b", "c"}, {"d", nullptr, nullptr}, {"e", "f", nullptr}}, "printed");
  Sfree(table);
  fclose(stream);
}

// A stream that cannot be read is not an empty table.
TEST(SfscanTable, ReadErrorIsFatal) {
  static FILE *stream;
  stream = fopen(".", "r");  // a folder opens, but reading it fails
  ASSERT_NE(stream, nullptr);
  auto r = runInChild([] {
    int nRows, nCols;
    SfscanTable(stream, &nRows, &nCols);
  });
  expectFatal(r, EISDIR, std::string("Sreadln: read error: ") + strerror(EISDIR) + "\n");
  fclose(stream);
}

void expectMatrix(float **m, int nRows, int nCols, const std::vector<std::vector<float>> &expected,
                  const std::string &input) {
  ASSERT_EQ(nRows, static_cast<int>(expected.size())) << visible(input);
  ASSERT_EQ(nCols, static_cast<int>(expected[0].size())) << visible(input);
  for (int r = 0; r < nRows; r++) {
    EXPECT_EQ(m[r], m[0] + static_cast<size_t>(r) * nCols);  // a contiguous float array
    for (int k = 0; k < nCols; k++)
      EXPECT_EQ(m[r][k], expected[static_cast<size_t>(r)][static_cast<size_t>(k)]) << visible(input);
  }
}

TEST(SfscanFloat2d, ReadsUpToAnEmptyLineAndLeavesTheRest) {
  const struct {
    std::string input;
    std::vector<std::vector<float>> rows;
    const char *next;  // what Sreadln returns afterwards
  } cases[] = {
      {"1 2 3\n4 5 6\n\n7 8 9\n", {{1, 2, 3}, {4, 5, 6}}, "7 8 9"},
      {"# head\n1 2\n# between\n3 4\n", {{1, 2}, {3, 4}}, nullptr},
      {"1e3 abc -2.5\n", {{1000, 0, -2.5f}}, nullptr},
      {"  0.1\t\t7x  \n\nrest", {{0.1f, 7}}, "rest"},
      {"\v 5\n", {{0, 5}}, nullptr},  // each number is read from its own word
      {"\n", {{}}, nullptr},          // an empty first data line: no columns
      {" \t\n\t\n\nz", {{}, {}}, "z"},
  };
  for (const auto &c : cases) {
    FILE *stream = streamOf(c.input);
    int nRows = -1, nCols = -1;
    float **m = SfscanFloat2d(stream, &nRows, &nCols);
    if (c.rows[0].empty()) {
      EXPECT_EQ(nRows, static_cast<int>(c.rows.size()));
      EXPECT_EQ(nCols, 0);
    } else {
      expectMatrix(m, nRows, nCols, c.rows, c.input);
    }
    Sfree(m);
    char *next = Sreadln(stream);
    if (c.next == nullptr) {
      EXPECT_EQ(next, nullptr) << visible(c.input);
    } else {
      EXPECT_STREQ(next, c.next) << visible(c.input);
      free(next);
      while ((next = Sreadln(stream)) != nullptr) free(next);  // leave no line buffer behind
    }
    fclose(stream);
  }
}

TEST(SfscanFloat2d, MissingDataAndRaggedRowsAreFatal) {
  const struct {
    std::string input;
    const char *message;
  } cases[] = {
      {"", "SreadFloat2d: no data lines in input\n"},
      {"# only\n#\n", "SreadFloat2d: no data lines in input\n"},
      {"1 2\n3\n", "SreadFloat2d: line with different number of elements to previous: 3\n"},
      {"1 2\n# c\n3 4 5\n", "SreadFloat2d: line with different number of elements to previous: 3 4 5\n"},
      {"\n1 2\n", "SreadFloat2d: line with different number of elements to previous: 1 2\n"},
  };
  for (const auto &c : cases) {
    FILE *stream = streamOf(c.input);
    auto r = runInChild([&] {
      SlibCommandName = const_cast<char *>("prog");
      int nRows, nCols;
      SfscanFloat2d(stream, &nRows, &nCols);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(visible(r.err), visible(std::string("prog: ") + c.message));
    fclose(stream);
  }
}

TEST(ScheckMagic, NullOnAMatchElseWhatWasFound) {
  FILE *stream = streamOf("MAGICMAGXXrest");
  EXPECT_EQ(ScheckMagic(stream, "MAGIC"), nullptr);
  char *found = ScheckMagic(stream, "MAGIC");
  EXPECT_STREQ(found, "MAGXX");
  Sfree(found);
  EXPECT_EQ(getc(stream), 'r');  // moved on by the magic's length either way
  fclose(stream);
}

// The bytes that are not there, and an empty magic (an item of no bytes is
// never read), both end in Sfread's report.
TEST(ScheckMagic, ShortStreamAndEmptyMagicAreFatal) {
  const struct {
    const char *magic;
    const char *tail;
  } cases[] = {{"MAGIC", ", 5, 1, "}, {"", ", 0, 1, "}};
  for (const auto &c : cases) {
    FILE *stream = streamOf("MA");
    auto r = runInChild([&] { ScheckMagic(stream, c.magic); });
    EXPECT_EQ(r.status, 1);
    const std::string suffix = c.tail + hex(stream) + ") == 0\n";
    EXPECT_EQ(r.err.substr(0, 7), "Sfread(") << visible(r.err);
    ASSERT_GE(r.err.size(), suffix.size());
    EXPECT_EQ(r.err.substr(r.err.size() - suffix.size()), suffix) << visible(r.err);
    fclose(stream);
  }
}

}  // namespace
