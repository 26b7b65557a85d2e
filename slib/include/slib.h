/*
 * slib.h: the support library of the speech kit.
 *
 * One header for the whole library, usable from C and C++.  The rule of the
 * library is that every failure is fatal: a function that cannot do its job
 * writes one diagnostic to standard error (prefixed with SlibCommandName and
 * ": " once that is set) and ends the process.  A function that returns has
 * succeeded; a null result means only what the function documents (end of
 * input, a match), never a failure.
 *
 * Memory that a function allocates belongs to the caller and is released with
 * one Sfree: lists, tables and arrays are single blocks.  The exceptions are
 * the line buffer shared by all Sreadln calls, the static buffer of Sstrtime
 * and the records of Sgetargs, which live until the process ends.
 *
 * Sizes, counts, offsets and descriptors are int.  Single-threaded use only.
 */
#ifndef SLIB_H
#define SLIB_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define SLIB_NORETURN __attribute__((noreturn))
#define SLIB_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define SLIB_SENTINEL __attribute__((sentinel))
#else
#define SLIB_NORETURN
#define SLIB_PRINTF(f, a)
#define SLIB_SENTINEL
#endif

/* ---------------------------------------------------------------------------
 * Fatal reporters and checked wrappers
 * ------------------------------------------------------------------------- */

/* The command name that prefixes every diagnostic; null until Sgetargs points
 * it at the base name of argv[0].  The library only reads it. */
extern char *SlibCommandName;

/* Writes the prefix and the expanded format (which carries its own newline)
 * to standard error and exits with status 1.  Never returns. */
SLIB_NORETURN void Spanic(const char *format, ...) SLIB_PRINTF(1, 2);

/* Writes the prefix, the expanded format, ": ", the system's text for errno
 * and a newline, then exits with errno as the status (1 when errno is 0, so
 * that a failure never reads as success).  errno is taken on entry.  Never
 * returns. */
SLIB_NORETURN void Sperror(const char *format, ...) SLIB_PRINTF(1, 2);

/* fopen with three attempts one second apart; fatal (Sperror) when all fail. */
FILE *Sfopen(const char *path, const char *mode);
/* fclose; fatal (Sperror) on failure.  Returns 0. */
int Sfclose(FILE *stream);
/* fread of count items; any other count, end of file included, is fatal
 * (Spanic).  Returns count. */
int Sfread(void *buffer, int size, int count, FILE *stream);
/* fwrite of count items; any other count is fatal (Spanic).  Returns count. */
int Sfwrite(const void *buffer, int size, int count, FILE *stream);
/* fseek; fatal (Sperror) on failure.  Returns 0. */
int Sfseek(FILE *stream, int offset, int whence);

/* malloc of size bytes (1 when size is 0): never null, every call a distinct
 * block.  Fatal (Sperror) when memory is exhausted. */
void *Smalloc(int size);
/* realloc, or malloc when pointer is null; a size of 0 gives a valid minimal
 * block.  Fatal (Spanic) when memory is exhausted. */
void *Srealloc(void *pointer, int size);
/* free; a null pointer is fatal (Spanic "Sfree(NULL)"). */
void Sfree(void *pointer);
/* A copy of string in Smalloc memory, owned by the caller. */
char *Sstrdup(const char *string);

/* open/close/read/write on descriptors; only -1 (close: non-zero) is fatal
 * (Sperror).  Sread and Swrite return short counts and 0 at end of file. */
int Sopen(const char *path, int flags, int mode);
int Sclose(int fd);
int Sread(int fd, void *buffer, int size);
int Swrite(int fd, const void *buffer, int size);

/* ---------------------------------------------------------------------------
 * Option parser and usage listing
 * ------------------------------------------------------------------------- */

/* A word that asks for the usage listing. */
typedef struct SgetargsHelp {
  const char *name;
  struct SgetargsHelp *next;
} SgetargsHelp;

/* One option entry.  A null format makes the entry a flag, whose destination
 * is an int that Sgetargs sets to 1 when the flag is given and to 0 when it
 * is not, whatever it held before; otherwise type is the last character of
 * format ('c', 's', 'd' or 'f'). */
typedef struct SgetargsOption {
  const char *name;
  const char *format;
  char type;
  void *dest;
  const char *description;
  struct SgetargsOption *next;
} SgetargsOption;

/* One positional file argument.  The stream that *stream holds at call time
 * is the group's default; a null stream pointer names the file only. */
typedef struct SgetargsFile {
  const char *name;
  const char *mode;
  FILE **stream;
  char *used;
  char **nameDest;
  const char *message;
  struct SgetargsFile *next;
} SgetargsFile;

/* Parses the command line against a variadic table: help names closed by a
 * null pointer; option entries of four pointers (name, format or null for a
 * flag, destination, description) closed by a null name (a flag's destination
 * is an int, set to 0 or 1); then file groups of five pointers (name, mode,
 * stream pointer, name destination, message), closed by one of three marks:
 * a null pointer; the command-line destination and a null pointer; or the
 * command-line destination, the extra-files index destination and three null
 * pointers.  Sets SlibCommandName, answers help with the usage listing on
 * standard output (exit 0), ends the process with status 1 on an argument
 * error.  Returns the number of option entries. */
int Sgetargs(int argc, char **argv, ...);

/* For a program whose file arguments Sgetargs has taken: ends the process
 * with an argument error (status 1, the hint naming helpName) when one of
 * the count words begins with '-', is not "-" alone and names no file, a
 * mistyped option that the parser took for a file name:
 *   prog: -lna: unknown option
 *   prog: use "-h" for more information
 * Returns when every word is a file or "-". */
void SgetargsUnknownOptions(int count, char **words, const char *helpName);

/* 1 when word equals the name of some entry of list, else 0. */
int checkHelp(const char *word, const SgetargsHelp *list);
/* Converts word into dest by type ("%c", "%d", "%f"; "s" stores the word
 * pointer itself).  Returns the count of converted items. */
int sscanfptr(const char *word, const char *format, char type, void *dest);
/* Writes the value text of dest into buffer (at least 1024 bytes; longer
 * texts are cut to fit) and returns its length. */
int sprintfptr(char *buffer, const char *format, char type, const void *dest);
/* Writes the value text of dest to output; returns the write's result. */
int fprintfptr(FILE *output, const char *format, char type, const void *dest);
/* The two-line argument error on standard error, then exit status 1. */
SLIB_NORETURN void SgetargsPanic(const char *message, const char *detail, const char *helpName);

/* ---------------------------------------------------------------------------
 * Line reader
 * ------------------------------------------------------------------------- */

/* The next line of stream without its newline, as a new string owned by the
 * caller; null at the end of input.  A NUL byte also ends a line; a carriage
 * return stays in it.  All calls share one growing buffer, released when the
 * end of input is met at the start of a line. */
char *Sreadln(FILE *stream);
/* Like Sreadln, skipping empty lines and lines whose first character is in
 * skip. */
char *SreadlnSkip(FILE *stream, const char *skip);
/* 1 when line is "#" alone or "#" followed by a blank, tab or newline. */
int SisComment(const char *line);
/* Like Sreadln, skipping comment lines (empty lines are returned). */
char *SreadlnData(FILE *stream);

/* ---------------------------------------------------------------------------
 * Word lists and strings (each list is one block: one Sfree releases it)
 * ------------------------------------------------------------------------- */

/* first and the strings after it, up to a null argument, joined into a new
 * string. */
char *SstrAdd(const char *first, ...) SLIB_SENTINEL;
/* The lines of a whole file; *count receives their number. */
char **SreadList(const char *fileName, int *count);
/* The lines of the rest of stream; *count receives their number.  The stream
 * must be seekable (a file, or one in memory): on a pipe or terminal the
 * process ends in Sfseek's "Illegal seek" (status ESPIPE). */
char **SfreadList(FILE *stream, int *count);
/* The rest of stream as one null-terminated word list per line; seekable
 * streams only, as for SfreadList. */
char ***SfreadListList(FILE *stream, int *count);
/* Index of the first of n entries equal to key; an absent key is fatal. */
int SlistIndex(const char *key, char **list, int n);
/* Number of words of s, separated by blanks, tabs and newlines. */
int ScountWords(const char *s);
/* The words of s as a word list; *count receives their number. */
char **Sstr2words(const char *s, int *count);

/* ---------------------------------------------------------------------------
 * Pointer and integer stacks: the caller holds the top, null when empty
 * ------------------------------------------------------------------------- */

typedef struct PointerStackNode {
  struct PointerStackNode *next;
  void *value;
} PointerStackNode;

typedef struct IntStackNode {
  struct IntStackNode *next;
  int value;
} IntStackNode;

void Sppush(PointerStackNode **top, void *value);
/* Removes and returns the top value; an empty stack is fatal. */
void *Sppop(PointerStackNode **top);
void Sipush(IntStackNode **top, int value);
/* Removes and returns the top value; an empty stack is fatal. */
int Sipop(IntStackNode **top);

/* ---------------------------------------------------------------------------
 * Text tables and matrices
 * ------------------------------------------------------------------------- */

/* Writes rows to standard output, each ending at its first empty or null
 * field; separators (" " when null) supply the characters between fields. */
void SwriteTable(char ***rows, int nRows, const char *separators);
/* Writes rows of up to nCols fields, tab-separated, then an empty line. */
void SfprintTable(char ***rows, int nRows, int nCols, FILE *stream);
/* A text table read from the rest of stream, as one block; cells after a
 * row's last field are null. */
char ***SfscanTable(FILE *stream, int *nRows, int *nCols);
/* A number matrix read up to an empty line or the end of input, as a
 * contiguous float array (Sfloat2d). */
float **SfscanFloat2d(FILE *stream, int *nRows, int *nCols);
/* Reads strlen(magic) bytes: null when they equal magic, else a new string
 * holding the bytes found. */
char *ScheckMagic(FILE *stream, const char *magic);

/* ---------------------------------------------------------------------------
 * Base name and time text
 * ------------------------------------------------------------------------- */

/* Size of the static buffer of Sstrtime, terminator included. */
#define MAXSTRTIMELEN 64

/* Pointer into path just after its last "/" (path itself when there is none). */
char *Sbasename(const char *path);
/* The current local time formatted by format ("%c" when null) into a static
 * buffer that the next call overwrites. */
char *Sstrtime(const char *format);

/* ---------------------------------------------------------------------------
 * Contiguous arrays of one to four dimensions: one block each, released with
 * one Sfree; never null (a one-byte block when the total is 0).  Failure
 * (memory, or sizes that cannot be represented) is fatal.
 * ------------------------------------------------------------------------- */

void *Sarray1d(int d1, int size);
void **Sarray2d(int d1, int d2, int size);
void ***Sarray3d(int d1, int d2, int d3, int size);
void ****Sarray4d(int d1, int d2, int d3, int d4, int size);

char *Schar1d(int d1);
char **Schar2d(int d1, int d2);
char ***Schar3d(int d1, int d2, int d3);
char ****Schar4d(int d1, int d2, int d3, int d4);
unsigned char *Suchar1d(int d1);
unsigned char **Suchar2d(int d1, int d2);
unsigned char ***Suchar3d(int d1, int d2, int d3);
unsigned char ****Suchar4d(int d1, int d2, int d3, int d4);
short *Sshort1d(int d1);
short **Sshort2d(int d1, int d2);
short ***Sshort3d(int d1, int d2, int d3);
short ****Sshort4d(int d1, int d2, int d3, int d4);
unsigned short *Sushort1d(int d1);
unsigned short **Sushort2d(int d1, int d2);
unsigned short ***Sushort3d(int d1, int d2, int d3);
unsigned short ****Sushort4d(int d1, int d2, int d3, int d4);
int *Sint1d(int d1);
int **Sint2d(int d1, int d2);
int ***Sint3d(int d1, int d2, int d3);
int ****Sint4d(int d1, int d2, int d3, int d4);
unsigned int *Suint1d(int d1);
unsigned int **Suint2d(int d1, int d2);
unsigned int ***Suint3d(int d1, int d2, int d3);
unsigned int ****Suint4d(int d1, int d2, int d3, int d4);
long ***Slong3d(int d1, int d2, int d3);
long ****Slong4d(int d1, int d2, int d3, int d4);
unsigned long ***Sulong3d(int d1, int d2, int d3);
unsigned long ****Sulong4d(int d1, int d2, int d3, int d4);
float *Sfloat1d(int d1);
float **Sfloat2d(int d1, int d2);
float ***Sfloat3d(int d1, int d2, int d3);
float ****Sfloat4d(int d1, int d2, int d3, int d4);
double *Sdouble1d(int d1);
double **Sdouble2d(int d1, int d2);
double ***Sdouble3d(int d1, int d2, int d3);
double ****Sdouble4d(int d1, int d2, int d3, int d4);
void **Spoint1d(int d1);

/* ---------------------------------------------------------------------------
 * Whole files and waveforms
 * ------------------------------------------------------------------------- */

/* The whole file at path as one block; *length (if length is not null)
 * receives its size.  The file must be seekable: a fifo, or /dev/stdin on a
 * pipe, ends the process in Sfseek's "Illegal seek" (status ESPIPE). */
char *SfreadFileName(const char *path, int *length);
/* The rest of a seekable stream as one block (one byte when nothing is left);
 * the stream is left at its end.  On a pipe or terminal the process ends in
 * Sfseek's "Illegal seek" (status ESPIPE). */
char *SfreadFile(FILE *stream, int *length);
/* Reads and discards count bytes (works on pipes); an early end is fatal. */
void Sfskip(FILE *stream, int count);
/* The 16-bit host-order samples after header bytes (the stream must be
 * seekable, as for SfreadFile), as n + w floats with the signal mirrored half
 * a window before and the rest of a window after it; *n receives the number
 * of samples in the file.  Closes stream.  A negative header or window length
 * is fatal. */
float *SfreadWave(FILE *stream, int header, int w, int *n);

/* ---------------------------------------------------------------------------
 * Byte order and sample conversion (HL: most significant byte first)
 * ------------------------------------------------------------------------- */

int SbyteorderHL(void);
int SbyteorderLH(void);
/* Read or write count items of size 1, 2 or 4 bytes stored in the named
 * order; other sizes and short transfers are fatal.  The writers swap the
 * caller's buffer in place and restore it before they return. */
void SfreadHL(void *buffer, int size, int count, FILE *stream);
void SfreadLH(void *buffer, int size, int count, FILE *stream);
void SfwriteHL(void *buffer, int size, int count, FILE *stream);
void SfwriteLH(void *buffer, int size, int count, FILE *stream);
/* Exchange the bytes of each 2-byte (4-byte) item; source and destination may
 * be the same buffer.  A byte count that does not divide is fatal. */
void Sswab(const void *source, void *destination, int bytes);
void Sswab4(const void *source, void *destination, int bytes);
/* Exchanges a[i] and b[i] for i below count. */
void SswapFloat1d(float *a, float *b, int count);
/* Truncating conversions with clipping; return the number of clipped values. */
int Sfloat2int(const float *source, int *destination, int count);
int Sfloat2short(const float *source, short *destination, int count);
/* Exact (short) or nearest (int) float values, no scaling. */
void Sshort2float(const short *source, float *destination, int count);
void Sint2float(const int *source, float *destination, int count);

#ifdef __cplusplus
}
#endif

#endif /* SLIB_H */
