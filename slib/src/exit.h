/*
 * The one way the library ends the process.  Spanic, Sperror and the option
 * parser's argument errors and help listing all end through SlibExit.
 *
 * Normal builds: SlibExit is exit().  A build compiled with SLIB_EXIT_HOOK
 * (the fuzz targets) also has SlibExitHook: when it is set, SlibExit calls it
 * instead, and the hook must not return (it longjmps back into the harness).
 * The hook is not part of the public header.
 */
#ifndef SLIB_EXIT_H
#define SLIB_EXIT_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void SlibExit(int status);

#ifdef SLIB_EXIT_HOOK
extern void (*SlibExitHook)(int status);
#endif

#ifdef __cplusplus
}
#endif

#endif
