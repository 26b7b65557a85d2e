# cpack -G DEB makes three packages:
#   speechkit             hypdisplay and lnascope, their man pages and the
#                         viewer's phone-name list; lnaconvert and
#                         hypconvert, which bring other recognisers' output
#                         to them;
#   speechkit-dev         the library slib for programs built on it: the
#                         static library, its header, pkg-config file and
#                         CMake package;
#   speechkit-livedecode  (where livedecode is built) the recogniser bridge,
#                         its man page and phone list, so that the kit does
#                         not pull in pocketsphinx and its model.
# Each has its copyright file and changelog in /usr/share/doc/<package>; their
# sources are in packaging/.
#
# The packages install under the prefix the build was configured with, since
# the programs have the paths of their phone lists compiled in: configure with
# -DCMAKE_INSTALL_PREFIX=/usr for packages that install into /usr.
# The dependencies come from dpkg-shlibdeps (package dpkg-dev), which reads
# the shared libraries the programs were linked with: libc for both, the X
# libraries for the viewer, pocketsphinx and sphinxbase for livedecode.
set(SPEECHKIT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The changelog's latest entry is the version being packaged.
file(STRINGS ${SPEECHKIT_PACKAGING_DIR}/changelog SPEECHKIT_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT SPEECHKIT_CHANGELOG_TOP MATCHES "^speechkit \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${SPEECHKIT_CHANGELOG_TOP}")
endif()
set(SPEECHKIT_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
speechkit_gzip(${SPEECHKIT_PACKAGING_DIR}/changelog ${SPEECHKIT_CHANGELOG_GZ})

# speechkit_package_files(PACKAGE GROUP): the files every package has, in a
# component of the package's group.  They belong to the packages only: a plain
# cmake --install leaves them out (the licence is LICENSE in the sources).
function(speechkit_package_files package group)
  set(component ${group}-package)
  install(FILES ${SPEECHKIT_PACKAGING_DIR}/copyright ${SPEECHKIT_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(EXISTS ${SPEECHKIT_PACKAGING_DIR}/${package}.lintian-overrides)
    install(FILES ${SPEECHKIT_PACKAGING_DIR}/${package}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  cpack_add_component(${component} GROUP ${group})
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME speechkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "speechkit")
set(SPEECHKIT_MAINTAINER "speechkit maintainers <maintainers@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SPEECHKIT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPEECHKIT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE speechkit)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# One package per group.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
# Each package's description has its own synopsis line.  CPack puts the
# project-wide summary in front of every component's description unless that
# summary is CPack's own default, so the default stands here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(CPACK_DEBIAN_KIT_PACKAGE_NAME speechkit)
set(CPACK_DEBIAN_KIT_DESCRIPTION
  "live hypothesis display and phone-probability viewer for a speech recogniser
hypdisplay reads the decoder's text stream on standard input and keeps one
terminal line per utterance up to date, rewriting only what changed.
lnascope is an X viewer that plots the per-frame phone probabilities of an
LNA file.  lnaconvert turns other recognisers' posteriors (NumPy arrays,
Kaldi archives, text matrices) into LNA files and back, and hypconvert
turns streaming recognisers' JSON-line results into the decoder stream.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME speechkit-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "speech recogniser companion kit - support library slib (development files)
slib is the small library under the speechkit programs: fatal error
reporters, checked wrappers, a command-line option parser, a line reader,
word lists, tables, stacks, N-dimensional arrays, waveform files and byte
order.  This package holds the static library, its C header, a pkg-config
file and a CMake package (find_package(slib) gives slib::slib).  The library
is written in C++ but needs no C++ run-time library: C programs link it with
the C compiler.")

set(CPACK_DEBIAN_LIVEDECODE_PACKAGE_NAME speechkit-livedecode)
# The models are data, which dpkg-shlibdeps cannot see; hypdisplay is the
# usual reader of its output.
set(CPACK_DEBIAN_LIVEDECODE_PACKAGE_DEPENDS pocketsphinx-en-us)
set(CPACK_DEBIAN_LIVEDECODE_PACKAGE_RECOMMENDS speechkit)
set(CPACK_DEBIAN_LIVEDECODE_DESCRIPTION
  "live speech recogniser writing the decoder stream and LNA files
livedecode runs Debian's pocketsphinx on 16 kHz mono audio from files or
standard input and writes, live, the decoder stream that hypdisplay shows
and, per utterance, the phone posteriors as LNA files that lnascope plots.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)

cpack_add_component_group(kit)
cpack_add_component(hypdisplay GROUP kit)
cpack_add_component(lnaconvert GROUP kit)
cpack_add_component(hypconvert GROUP kit)
if(TARGET lnascope)
  cpack_add_component(lnascope GROUP kit)
endif()
speechkit_package_files(speechkit kit)

cpack_add_component_group(dev)
cpack_add_component(dev GROUP dev)
speechkit_package_files(speechkit-dev dev)

if(TARGET livedecode)
  cpack_add_component_group(livedecode)
  cpack_add_component(livedecode GROUP livedecode)
  speechkit_package_files(speechkit-livedecode livedecode)
endif()
