# cpack -G DEB: one package with both programs, their man pages, the
# viewer's phone-name list, and the library with its header, pkg-config file
# and CMake package.
#
# The package installs under the prefix the build was configured with, since
# lnascope has the path of its phone-name list compiled in: configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package that installs into /usr.
# The dependencies come from dpkg-shlibdeps (package dpkg-dev), which reads
# the shared libraries the programs were linked with: libc for both, the X
# libraries for the viewer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME speechkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "speechkit")
set(SPEECHKIT_MAINTAINER "speechkit maintainers <maintainers@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SPEECHKIT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPEECHKIT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live hypothesis display and phone-probability viewer for a speech recogniser")
set(CPACK_PACKAGE_DESCRIPTION
  "hypdisplay reads the decoder's text stream on standard input and keeps one
terminal line per utterance up to date, rewriting only what changed.
lnascope is an X viewer that plots the per-frame phone probabilities of an
LNA file.  Their support library slib (static library, C header, pkg-config
file and CMake package) is included for programs that build on it.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
