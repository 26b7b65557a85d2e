/*
 * The one way the library ends the process.  Spanic, Sperror and the option
 * parser's argument errors and help listing all end through SlibExit.
 *
 * SlibExit is defined alone in exit.cpp, where it calls exit().  Because it
 * is the only thing there, a program that defines its own SlibExit links
 * that one instead of the library's: the fuzz targets do (fuzz/exit_trap.cpp),
 * with one that longjmps back into the target, so that a fatal path comes
 * back as a return.  Whatever replaces it must not return.  Not part of the
 * public header.
 */
#ifndef SLIB_EXIT_H
#define SLIB_EXIT_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void SlibExit(int status);

#ifdef __cplusplus
}
#endif

#endif
