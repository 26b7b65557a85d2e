# Every program and library is built hardened, as Debian builds its packages:
# stack protector, read-only relocations bound at start-up, position-
# independent executables, and in optimised builds the checked forms of the C
# library's string and memory functions (_FORTIFY_SOURCE does nothing at -O0
# and only warns there).
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE SPEECHKIT_PIE_MESSAGE LANGUAGES C CXX)
if(NOT CMAKE_C_LINK_PIE_SUPPORTED OR NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "the linker does not make position-independent executables: ${SPEECHKIT_PIE_MESSAGE}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Position-independent code lets GCC assume that a global function may be
# replaced at load time by another library's, and then it inlines none of
# them.  The libraries here are static: nothing of theirs is ever replaced.
add_compile_options(-fno-semantic-interposition)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Under AddressSanitizer (the sanitizer build, the fuzz targets) the checked
# forms would send calls to glibc's own __*_chk functions, most of which the
# sanitizer does not intercept: it would check less than with the plain ones.
if(NOT SPEECHKIT_SANITIZE AND NOT SPEECHKIT_FUZZ)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
