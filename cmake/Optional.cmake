# What the tests and benchmarks need beyond the programs' own packages.  A
# plain configure on a machine that has only the programs' packages builds
# the programs and leaves out what it cannot build or run, naming the Debian
# package that brings it; scripts/test.sh configures with
# -DSPEECHKIT_REQUIRE_ALL=ON, so that there a missing package is an error.
option(SPEECHKIT_REQUIRE_ALL "Stop when a package that a test or benchmark needs is missing" OFF)

# speechkit_leave_out(WHAT PACKAGE): WHAT is not built or run without the
# Debian package PACKAGE.
function(speechkit_leave_out what package)
  if(SPEECHKIT_REQUIRE_ALL)
    message(FATAL_ERROR "${what} need the Debian package ${package} (bash scripts/deps.sh installs it)")
  endif()
  message(STATUS "Left out: ${what} (install ${package})")
  set_property(GLOBAL APPEND PROPERTY SPEECHKIT_LEFT_OUT "  ${what}: install ${package}")
endfunction()

# speechkit_find_tool(VAR PROGRAM PACKAGE WHAT): VAR is the path of PROGRAM,
# or false (and WHAT left out) when no PACKAGE provides it.
function(speechkit_find_tool var program package what)
  find_program(${var} ${program})
  if(NOT ${var})
    speechkit_leave_out("${what}" ${package})
  endif()
endfunction()

# The summary at the end of the configure, where it is seen.
function(speechkit_say_left_out)
  get_property(left_out GLOBAL PROPERTY SPEECHKIT_LEFT_OUT)
  if(left_out)
    list(JOIN left_out "\n" lines)
    message(NOTICE "The programs are built; these tests and benchmarks are left out:\n${lines}\n"
                   "(bash scripts/deps.sh installs every package)")
  endif()
endfunction()
