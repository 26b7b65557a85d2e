# How other programs build on slib once it is installed: a pkg-config file
# (slib.pc) and a CMake package (find_package(slib) gives slib::slib).  Both
# find the library relative to where they are installed, so an installed tree
# can be moved (cmake --install --prefix, DESTDIR, a package's root).
include(CMakePackageConfigHelpers)

set(SLIB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/slib)
set(SLIB_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT slibTargets NAMESPACE slib:: DESTINATION ${SLIB_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/slibConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/slibConfig.cmake INSTALL_DESTINATION ${SLIB_CMAKE_DIR})
# A 0.x version promises nothing across minor versions.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/slibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/slibConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/slibConfigVersion.cmake
  DESTINATION ${SLIB_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is the folder that holds lib/pkgconfig (or
# lib/<multiarch>/pkgconfig), named from the .pc file's own place.  Folders
# given as absolute paths stay absolute.
file(RELATIVE_PATH SLIB_PC_UP ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" SLIB_PC_UP "${SLIB_PC_UP}")
set(SLIB_PC_PREFIX "\${pcfiledir}/${SLIB_PC_UP}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(SLIB_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(SLIB_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/slib.pc.in ${CMAKE_CURRENT_BINARY_DIR}/slib.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/slib.pc DESTINATION ${SLIB_PKGCONFIG_DIR} COMPONENT dev)
