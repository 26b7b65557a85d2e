// Sgetargs, the one-call command-line parser, and its step functions.
//
// One call reads a variadic table (help names, option entries, file groups),
// answers a help name anywhere on the command line with the usage listing,
// converts the options, assigns and opens the file arguments and can hand
// back the extra-files index and a canonical copy of the command line.  Every
// argument error ends the process with two lines on standard error and
// status 1.  The table's records are allocated one by one with Smalloc and
// live until the process ends.

#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "exit.h"
#include "getargs_internal.h"
#include "slib.h"

// The text that a file group reads when it had no word, and the command name
// when the process was started without even argv[0].
static char dashWord[] = "-";
static char noCommandName[] = "";

/* ---------------------------------------------------------------------------
 * Help names and argument errors
 * ------------------------------------------------------------------------- */

int checkHelp(const char *word, const SgetargsHelp *list) {
  for (; list != nullptr; list = list->next)
    if (strcmp(word, list->name) == 0) return 1;
  return 0;
}

void SgetargsPanic(const char *message, const char *detail, const char *helpName) {
  // Without a command name the lines start with the message, as the library's
  // other diagnostics do; without a help name there is nothing to point to
  // and the hint is left out.
  const char *name = SlibCommandName;
  if (name != nullptr) {
    if (detail != nullptr)
      fprintf(stderr, "%s: %s: %s\n", name, message, detail);
    else
      fprintf(stderr, "%s: %s\n", name, message);
  } else {
    if (detail != nullptr)
      fprintf(stderr, "%s: %s\n", message, detail);
    else
      fprintf(stderr, "%s\n", message);
  }
  if (helpName != nullptr) {
    if (name != nullptr)
      fprintf(stderr, "%s: use \"%s\" for more information\n", name, helpName);
    else
      fprintf(stderr, "use \"%s\" for more information\n", helpName);
  }
  SlibExit(1);
}

/* ---------------------------------------------------------------------------
 * The parser
 * ------------------------------------------------------------------------- */

namespace {

// What one call read from its variadic table.
struct Table {
  SgetargsHelp *helps;
  SgetargsOption *options;
  SgetargsFile *files;
  int optionCount;
  int fileCount;
  int requiredCount;
  char **lineDest;  // command-line destination, or null
  int *extraDest;   // extra-files index destination, or null
};

}  // namespace

// Every record of every call, in call order: the records live until the
// process ends, and these lists keep them reachable (a leak checker sees them
// in use, not lost).  A call's own list is the tail that it appended.
static SgetargsHelp *helpRecords = nullptr;
static SgetargsHelp **helpRecordsEnd = &helpRecords;
static SgetargsOption *optionRecords = nullptr;
static SgetargsOption **optionRecordsEnd = &optionRecords;
static SgetargsFile *fileRecords = nullptr;
static SgetargsFile **fileRecordsEnd = &fileRecords;

// A new record at the end of the list whose end pointer is end; the first
// record of a call also becomes the head of the call's own list.
template <typename Record>
static Record *appendRecord(Record ***end, Record **callList) {
  Record *record = static_cast<Record *>(Smalloc(static_cast<int>(sizeof(Record))));
  record->next = nullptr;
  if (*callList == nullptr) *callList = record;
  **end = record;
  *end = &record->next;
  return record;
}

static void readHelpNames(va_list *arguments, Table *table) {
  const char *name;
  while ((name = va_arg(*arguments, const char *)) != nullptr) {
    SgetargsHelp *help = appendRecord(&helpRecordsEnd, &table->helps);
    help->name = name;
  }
}

static void readOptions(va_list *arguments, Table *table) {
  const char *name;
  while ((name = va_arg(*arguments, const char *)) != nullptr) {
    SgetargsOption *option = appendRecord(&optionRecordsEnd, &table->options);
    option->name = name;
    option->format = va_arg(*arguments, const char *);
    option->dest = va_arg(*arguments, void *);
    option->description = va_arg(*arguments, const char *);
    option->type = '\0';
    if (option->format != nullptr) {
      // An empty format has no last character; its type matches no
      // conversion and it is reported when first used.
      const size_t length = strlen(option->format);
      if (length > 0) option->type = option->format[length - 1];
    } else {
      *static_cast<int *>(option->dest) = 0;
    }
    table->optionCount++;
  }
}

// File groups of five pointers, closed by one of the three marks: null;
// command-line destination, null; command-line destination, extra-files
// index destination, null, null, null.
static void readFiles(va_list *arguments, Table *table) {
  for (;;) {
    void *w1 = va_arg(*arguments, void *);
    if (w1 == nullptr) return;
    void *w2 = va_arg(*arguments, void *);
    if (w2 == nullptr) {
      table->lineDest = static_cast<char **>(w1);
      return;
    }
    void *w3 = va_arg(*arguments, void *);
    void *w4 = va_arg(*arguments, void *);
    void *w5 = va_arg(*arguments, void *);
    if (w5 == nullptr) {
      table->lineDest = static_cast<char **>(w1);
      table->extraDest = static_cast<int *>(w2);
      return;
    }
    SgetargsFile *file = appendRecord(&fileRecordsEnd, &table->files);
    file->name = static_cast<const char *>(w1);
    file->mode = static_cast<const char *>(w2);
    file->stream = static_cast<FILE **>(w3);
    file->used = nullptr;
    file->nameDest = static_cast<char **>(w4);
    file->message = static_cast<const char *>(w5);
    table->fileCount++;
    // Required: a stream to open and no default stream in it.
    if (file->stream != nullptr && *file->stream == nullptr) table->requiredCount++;
  }
}

static const char *firstHelpName(const Table &table) {
  return table.helps != nullptr ? table.helps->name : nullptr;
}

// Converts the options at the front of the command line and returns the
// index of the first file argument.
static int scanOptions(int argc, char **argv, const Table &table) {
  int position = 1;
  bool matched = true;
  while (position < argc) {
    if (!matched) break;
    matched = false;
    for (const SgetargsOption *option = table.options; option != nullptr; option = option->next) {
      if (strcmp(option->name, argv[position]) != 0) continue;
      matched = true;
      if (option->format == nullptr) {
        *static_cast<int *>(option->dest) = 1;
        continue;
      }
      // The value is the next word; the walk goes on comparing the later
      // entries with it, so a value equal to a later entry's name selects
      // that entry too.
      position++;
      if (position == argc) SgetargsPanic("truncated arg list", nullptr, firstHelpName(table));
      sscanfptr(argv[position], option->format, option->type, option->dest);
    }
    position++;
  }
  // The last word looked at was no option: it is the first file argument.
  if (!matched) position--;
  return position;
}

// Assigns the words from position on to the file groups and returns the
// index of the first word after them.
static int assignFiles(int argc, char **argv, int position, const Table &table) {
  for (SgetargsFile *file = table.files; file != nullptr; file = file->next, position++) {
    if (position < argc) {
      char *word = argv[position];
      if (strcmp(word, "-") == 0) {
        // The default stream, whatever it is, stays in the variable.
        if (file->stream == nullptr) SgetargsPanic("no default file specified", nullptr, firstHelpName(table));
      } else if (file->stream != nullptr) {
        *file->stream = Sfopen(word, file->mode);
      }
      file->used = word;
    } else {
      if (file->stream == nullptr) SgetargsPanic("file argument not specified", file->name, firstHelpName(table));
      file->used = dashWord;
    }
    if (file->nameDest != nullptr) *file->nameDest = file->used;
  }
  return position;
}

static char *appendWord(char *end, const char *word) {
  const size_t length = strlen(word);
  memcpy(end, word, length);
  return end + length;
}

// The command name, every value entry with its value text, the flags that
// are set, the words the file groups took and the extra file arguments, one
// space between items, in one Schar1d block of exactly its length.
static char *commandLineCopy(int argc, char **argv, int extraIndex, const Table &table) {
  size_t total = strlen(SlibCommandName);
  for (const SgetargsOption *option = table.options; option != nullptr; option = option->next) {
    if (option->format != nullptr)
      total += 1 + strlen(option->name) + 1 + static_cast<size_t>(SgetargsValueLength(option));
    else if (*static_cast<const int *>(option->dest) != 0)
      total += 1 + strlen(option->name);
  }
  for (const SgetargsFile *file = table.files; file != nullptr; file = file->next) total += 1 + strlen(file->used);
  for (int i = extraIndex; i < argc; i++) total += 1 + strlen(argv[i]);
  if (total >= static_cast<size_t>(INT_MAX)) Spanic("Sgetargs: command line of %zu bytes is too long\n", total);

  char *copy = Schar1d(static_cast<int>(total) + 1);
  char *end = appendWord(copy, SlibCommandName);
  for (const SgetargsOption *option = table.options; option != nullptr; option = option->next) {
    if (option->format == nullptr && *static_cast<const int *>(option->dest) == 0) continue;
    *end++ = ' ';
    end = appendWord(end, option->name);
    if (option->format == nullptr) continue;
    *end++ = ' ';
    // Written into the room that is left, so the block cannot overflow.
    const size_t room = total + 1 - static_cast<size_t>(end - copy);
    const int length = SgetargsFormatValue(end, room, option->format, option->type, option->dest);
    if (length > 0) end += static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room - 1;
  }
  for (const SgetargsFile *file = table.files; file != nullptr; file = file->next) {
    *end++ = ' ';
    end = appendWord(end, file->used);
  }
  for (int i = extraIndex; i < argc; i++) {
    *end++ = ' ';
    end = appendWord(end, argv[i]);
  }
  *end = '\0';
  return copy;
}

int Sgetargs(int argc, char **argv, ...) {
  // A process started without argv[0] has no name and no words.
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
    argc = 1;
    SlibCommandName = noCommandName;
  } else {
    SlibCommandName = Sbasename(argv[0]);
  }

  Table table = {nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};
  va_list arguments;
  va_start(arguments, argv);
  readHelpNames(&arguments, &table);
  readOptions(&arguments, &table);
  readFiles(&arguments, &table);
  va_end(arguments);

  // Help anywhere, before any option is converted: the listing shows the
  // values the variables held at the call.
  for (int i = 1; i < argc; i++)
    if (checkHelp(argv[i], table.helps))
      SgetargsUsage(table.helps, table.options, table.files, table.extraDest != nullptr);

  int position = scanOptions(argc, argv, table);

  // Both counts are checked before any file is opened.
  const int given = argc - position;
  if (given > table.fileCount && table.extraDest == nullptr)
    SgetargsPanic("too many file arguments starting at", argv[position], firstHelpName(table));
  if (given < table.requiredCount) SgetargsPanic("insufficient number of file argments", nullptr, firstHelpName(table));

  position = assignFiles(argc, argv, position, table);
  if (table.extraDest != nullptr) *table.extraDest = position;
  if (table.lineDest != nullptr) *table.lineDest = commandLineCopy(argc, argv, position, table);
  return table.optionCount;
}

void SgetargsUnknownOptions(int count, char **words, const char *helpName) {
  for (int i = 0; i < count; i++) {
    const char *word = words[i];
    struct stat file;
    if (word[0] == '-' && word[1] != '\0' && stat(word, &file) != 0) SgetargsPanic(word, "unknown option", helpName);
  }
}
