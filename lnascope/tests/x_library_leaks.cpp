// Leak-check suppressions for the window tests, built into the test program
// so that they hold however it is run.  Those tests build the viewer in their
// own process and tear it down again; what the X libraries allocated for it
// (parsed translation tables, resource and converter caches) is then
// unreachable but was never the viewer's to free.  Only blocks allocated
// inside the X libraries are covered: anything lnascope allocates itself is
// still reported.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libXt.so\n"
         "leak:libX11.so\n"
         "leak:libXaw.so\n"
         "leak:libXmu.so\n";
}
