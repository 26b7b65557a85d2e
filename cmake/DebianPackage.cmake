# cpack -G DEB: the package speechkit with both programs, their man pages,
# the viewer's phone-name list, and the library with its header, pkg-config
# file and CMake package; and, where livedecode is built, the package
# speechkit-livedecode with the recogniser bridge, its man page and phone
# list, so that the base kit does not pull in pocketsphinx and its model.
#
# The package installs under the prefix the build was configured with, since
# lnascope has the path of its phone-name list compiled in: configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package that installs into /usr.
# The dependencies come from dpkg-shlibdeps (package dpkg-dev), which reads
# the shared libraries the programs were linked with: libc for both, the X
# libraries for the viewer, pocketsphinx and sphinxbase for livedecode.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME speechkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "speechkit")
set(SPEECHKIT_MAINTAINER "speechkit maintainers <maintainers@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SPEECHKIT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPEECHKIT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# One package per group: the kit (everything installed without a component
# of its own, and the viewer) and livedecode.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_KIT_PACKAGE_NAME speechkit)
# Each package's description has its own synopsis line.  CPack puts the
# project-wide summary in front of every component's description unless that
# summary is CPack's own default, so the default stands here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_KIT_DESCRIPTION
  "live hypothesis display and phone-probability viewer for a speech recogniser
hypdisplay reads the decoder's text stream on standard input and keeps one
terminal line per utterance up to date, rewriting only what changed.
lnascope is an X viewer that plots the per-frame phone probabilities of an
LNA file.  Their support library slib (static library, C header, pkg-config
file and CMake package) is included for programs that build on it.")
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
cpack_add_component(Unspecified GROUP kit)
cpack_add_component(lnascope GROUP kit)
if(TARGET livedecode)
  cpack_add_component_group(livedecode)
  cpack_add_component(livedecode GROUP livedecode)
endif()
