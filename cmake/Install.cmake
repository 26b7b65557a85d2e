# How the kit's files are installed.
#
# Man pages and the package changelog go in compressed, as man and the Debian
# tools expect them: gzip -9n, which leaves the name and the time stamp out of
# the header, so that the same input always gives the same bytes.
find_program(SPEECHKIT_GZIP gzip REQUIRED)

# speechkit_gzip(SOURCE OUTPUT): OUTPUT (in the build tree) is SOURCE
# compressed, made by the default build.
function(speechkit_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND ${SPEECHKIT_GZIP} -9nf ${dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  file(RELATIVE_PATH target ${CMAKE_BINARY_DIR} ${output})
  string(MAKE_C_IDENTIFIER "gzip_${target}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# speechkit_install_man_page(PAGE COMPONENT component): installs the man page
# PAGE (its section is its file name's extension) compressed.
function(speechkit_install_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])[^.]*$" "\\1" section ${name})
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  speechkit_gzip(${page} ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${arg_COMPONENT})
endfunction()

# A stripped install (cmake --install --strip, and the packages) strips the
# programs of their symbols and the static library of its debugging sections,
# and both of the compilers' version notes (.comment), as Debian's own
# packages are; install(TARGETS) alone strips only the symbols of programs.
#
# speechkit_strip_installed(DIR FILE COMPONENT [STRIP_OPTIONS...]): strips
# the installed DIR/FILE (DIR as the GNUInstallDirs folders are given: under
# the prefix unless absolute; FILE may be a generator expression).
function(speechkit_strip_installed dir file component)
  if(IS_ABSOLUTE "${dir}")
    set(path "\$ENV{DESTDIR}${dir}/${file}")
  else()
    set(path "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${file}")
  endif()
  string(JOIN " " options ${ARGN})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" ${options} \"${path}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
endfunction()

# speechkit_install_program(TARGET COMPONENT component): the program, in the
# programs' folder.
function(speechkit_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT})
  speechkit_strip_installed(${CMAKE_INSTALL_BINDIR} $<TARGET_FILE_NAME:${target}> ${arg_COMPONENT}
    --remove-section=.comment --remove-section=.note)
endfunction()
