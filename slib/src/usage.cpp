// The usage listing of Sgetargs: a syntax line, the help names, one line
// (or two) per option entry and one per file group, every description
// starting in the same column.
//
// Four widths fix the layout, all in characters:
//   H  the help names joined by ", "
//   W  the name column; descriptions start after W + 6 characters
//   O  the longest name of a value entry
//   V  the longest value text of at most 10 characters
// A value text of 11 or more characters does not count towards V and puts its
// description on the next line.

#include <stdio.h>
#include <string.h>

#include "exit.h"
#include "getargs_internal.h"
#include "slib.h"

// Longer value texts get a line of their own.
static const int longValue = 11;

static int textWidth(const char *text) {
  return static_cast<int>(strlen(text));
}

static int maxOf(int a, int b) {
  return a > b ? a : b;
}

// Required groups have a stream to open and no default stream in it; every
// other group is optional and shown in brackets.
static bool isRequired(const SgetargsFile *file) {
  return file->stream != nullptr && *file->stream == nullptr;
}

static void printSyntaxLine(const SgetargsFile *files, int extraFiles) {
  printf("syntax: %s {options}", SlibCommandName);
  for (const SgetargsFile *file = files; file != nullptr; file = file->next)
    printf(isRequired(file) ? " %s" : " [%s]", file->name);
  if (extraFiles) printf(" [files...]");
  printf("\n");
}

static void printHelpLine(const SgetargsHelp *helps, int helpWidth, int nameWidth) {
  printf("    ");
  for (const SgetargsHelp *help = helps; help != nullptr; help = help->next)
    printf(help->next != nullptr ? "%s, " : "%s", help->name);
  printf("%*sthis message\n", nameWidth - helpWidth + 2, "");
}

static void printOption(const SgetargsOption *option, int nameWidth, int optionWidth) {
  if (option->format == nullptr) {
    printf("    %-*s%s\n", nameWidth + 2, option->name, option->description);
    return;
  }
  int length = 0;
  char *value = SgetargsValueText(option, &length);
  printf("    %-*s %-*s", optionWidth, option->name, nameWidth - optionWidth + 1, value);
  if (length >= longValue) printf("\n      %-*s", nameWidth, "");
  printf("%s\n", option->description);
  Sfree(value);
}

static void printFile(const SgetargsFile *file, int nameWidth) {
  if (isRequired(file))
    printf("    %-*s%s\n", nameWidth + 2, file->name, file->message);
  else
    printf("    [%s%-*s%s\n", file->name, nameWidth - textWidth(file->name) + 1, "]", file->message);
}

void SgetargsUsage(const SgetargsHelp *helps, const SgetargsOption *options, const SgetargsFile *files,
                   int extraFiles) {
  int helpWidth = 0;
  for (const SgetargsHelp *help = helps; help != nullptr; help = help->next)
    helpWidth += textWidth(help->name) + (help != helps ? 2 : 0);

  int nameWidth = helpWidth;
  for (const SgetargsOption *option = options; option != nullptr; option = option->next)
    nameWidth = maxOf(nameWidth, textWidth(option->name));
  for (const SgetargsFile *file = files; file != nullptr; file = file->next)
    nameWidth = maxOf(nameWidth, textWidth(file->name) + (isRequired(file) ? 0 : 2));

  // Every value text is built here, so an unrecognised format ends the
  // program before the first line is written.
  int optionWidth = 0, valueWidth = 0;
  for (const SgetargsOption *option = options; option != nullptr; option = option->next) {
    if (option->format == nullptr) continue;
    const int length = SgetargsValueLength(option);
    if (length < longValue) valueWidth = maxOf(valueWidth, length);
    optionWidth = maxOf(optionWidth, textWidth(option->name));
  }
  if (optionWidth + valueWidth > nameWidth) nameWidth = optionWidth + valueWidth;

  printSyntaxLine(files, extraFiles);
  printHelpLine(helps, helpWidth, nameWidth);
  for (const SgetargsOption *option = options; option != nullptr; option = option->next)
    printOption(option, nameWidth, optionWidth);
  for (const SgetargsFile *file = files; file != nullptr; file = file->next) printFile(file, nameWidth);
  // A listing that did not reach its reader is a failure like any other
  // failed write: the error flag keeps a failure of an unbuffered stream.
  if (fflush(stdout) == EOF || ferror(stdout)) Sperror("Sgetargs: write to standard output");
  SlibExit(0);
}
