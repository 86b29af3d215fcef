# Installing and packaging, included at the end of the top CMakeLists.txt,
# after every executable target is defined: the executables that exist are
# installed (lossless-join-explain too, when it is built).
#
# POSIX layout under the prefix: bin/ for the executables,
# share/man/man1/ for their gzipped manual pages, share/doc/lossless-join/
# for the README, the license, the reference pages (docs/, with the page's
# picture) and the examples. CPack makes a Debian package of it (cpack -G
# DEB, the default on Linux). On Windows the same files make one flat folder
# for the zip (cpack -G ZIP, the default there): the .exe files, README.txt
# and LICENSE.txt, docs/ with the reference pages under their own names, all
# with CR LF line ends, and examples/. docs/design.md describes the source
# for those who change it and is not installed.

# The WebAssembly build makes a web site, which is neither installed nor packaged.
if(EMSCRIPTEN)
  return()
endif()

include(GNUInstallDirs)

set(LJ_COMMANDS lossless-join)
if(TARGET lossless-join-explain)
  list(APPEND LJ_COMMANDS lossless-join-explain)
endif()

# Directories made by the installation are rwxr-xr-x whatever the umask.
set(LJ_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${LJ_DIRECTORY_PERMISSIONS})

# The reference pages that the README links; each new page of docs/ is
# added here (the installation test expects every page but design.md).
set(LJ_REFERENCE_PAGES schema-and-report.md explain.md web.md windows.md install.md reliability.md
    performance.md)

if(WIN32)
  set(LJ_BIN_DIR .)
  set(LJ_DOC_DIR .)
  # Text files that Windows programs show as they are: CR LF line ends. The
  # reference pages keep their names, which the README's links give.
  set(LJ_WINDOWS_TEXT README.md:README.txt LICENSE:LICENSE.txt)
  foreach(page IN LISTS LJ_REFERENCE_PAGES)
    list(APPEND LJ_WINDOWS_TEXT docs/${page}:docs/${page})
  endforeach()
  foreach(text IN LISTS LJ_WINDOWS_TEXT)
    string(REPLACE ":" ";" text "${text}")
    list(GET text 0 from)
    list(GET text 1 to)
    file(READ "${PROJECT_SOURCE_DIR}/${from}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE "${PROJECT_BINARY_DIR}/windows-text/${to}" "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${from}")
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/windows-text/README.txt ${PROJECT_BINARY_DIR}/windows-text/LICENSE.txt
          DESTINATION ${LJ_DOC_DIR})
  list(TRANSFORM LJ_REFERENCE_PAGES PREPEND ${PROJECT_BINARY_DIR}/windows-text/docs/ OUTPUT_VARIABLE pages)
  install(FILES ${pages} docs/web.png DESTINATION ${LJ_DOC_DIR}/docs)
else()
  set(LJ_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(LJ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lossless-join)
  install(FILES README.md LICENSE DESTINATION ${LJ_DOC_DIR})
  list(TRANSFORM LJ_REFERENCE_PAGES PREPEND docs/ OUTPUT_VARIABLE pages)
  install(FILES ${pages} docs/web.png DESTINATION ${LJ_DOC_DIR}/docs)

  # The manual pages, configured at install time with that installation's
  # paths (cmake/install_man_pages.cmake.in); the build folder holds a copy
  # for this configuration's prefix, for `man -l` and the lint test.
  find_program(LJ_GZIP gzip REQUIRED)
  set(LJ_MAN_PAGES "")
  foreach(command IN LISTS LJ_COMMANDS)
    list(APPEND LJ_MAN_PAGES ${command}.1)
  endforeach()
  set(LJ_MAN_SEE_ALSO "")
  if(TARGET lossless-join-explain)
    set(LJ_MAN_SEE_ALSO ".SH SEE ALSO\n.BR lossless-join-explain (1)\n")
  endif()
  set(LJ_MAN_DOCDIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/lossless-join)
  foreach(page lossless-join.1 lossless-join-explain.1)
    configure_file(man/${page}.in man/${page} @ONLY)
  endforeach()
  configure_file(cmake/install_man_pages.cmake.in install_man_pages.cmake @ONLY)
  install(SCRIPT ${PROJECT_BINARY_DIR}/install_man_pages.cmake)
endif()
install(TARGETS ${LJ_COMMANDS} RUNTIME DESTINATION ${LJ_BIN_DIR})
install(DIRECTORY examples/ DESTINATION ${LJ_DOC_DIR}/examples)

# CPack: a .deb on Linux, a .zip on Windows.
set(LJ_PACKAGE_MAINTAINER "the lossless-join authors <lossless-join@example.org>" CACHE STRING
    "The Maintainer field of the Debian package and its changelog")
set(LJ_DEB_RELEASE 1)
set(CPACK_PACKAGE_NAME lossless-join)
set(CPACK_PACKAGE_VENDOR "the lossless-join authors")
set(CPACK_PACKAGE_CONTACT "${LJ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decide whether a decomposition is lossless-join")
# The extended description, in lines of Debian's width.
set(CPACK_PACKAGE_DESCRIPTION [=[
lossless-join reads a decomposition of a relation schema and a set of
functional dependencies from a file, decides by the tableau chase whether
the decomposition is lossless-join, and writes a report: the lines read, a
blank line and the verdict. Every line is split by fixed rules, byte for
byte, so that any file gives a report: odd names (blanks, empty names,
bytes above 127) are attributes like any other.]=])
if(TARGET lossless-join-explain)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n\n" [=[
lossless-join-explain shows the chase of a schema file step by step, as
Markdown or JSON: the tableaux, the steps with their reasons, and the proof
of a lossless verdict or the counterexample to a lossy one.]=])
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${LJ_DIRECTORY_PERMISSIONS})
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME lossless-join)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LJ_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LJ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's copyright file (the license in its machine-readable format) and
# changelog go into the package only: cmake/debian/stage.cmake adds them.
set(CPACK_LJ_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
file(READ LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " LJ_LICENSE_BODY " ${license}")
configure_file(cmake/debian/copyright.in ${CPACK_LJ_DEBIAN_DIR}/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${CPACK_LJ_DEBIAN_DIR}/changelog @ONLY)
if(NOT WIN32)
  execute_process(COMMAND ${LJ_GZIP} -9nc ${CPACK_LJ_DEBIAN_DIR}/changelog
                  OUTPUT_FILE ${CPACK_LJ_DEBIAN_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/stage.cmake)
include(CPack)

# Tests: the installation into temporary prefixes (cmake/install_test.cmake)
# and the manual pages under groff's and mandoc's warnings, with each
# formatter that is installed.
if(BUILD_TESTING)
  string(REPLACE ";" "|" commands "${LJ_COMMANDS}")
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  if(WIN32)
    set(windows ON)
  else()
    set(windows OFF)
  endif()
  add_test(NAME Install.PrefixAndDestdir
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/install-test -DCOMMANDS=${commands}
                   -DVERSION=${PROJECT_VERSION} -DWINDOWS=${windows} -DEMULATOR=${emulator}
                   -DGZIP=${LJ_GZIP} -P ${PROJECT_SOURCE_DIR}/cmake/install_test.cmake)
  if(NOT WIN32)
    find_program(LJ_GROFF groff)
    find_program(LJ_MANDOC mandoc)
    foreach(checker GROFF MANDOC)
      if(NOT LJ_${checker})
        message(STATUS "no ${checker}: the manual pages are not checked with it")
        continue()
      endif()
      foreach(page lossless-join.1 lossless-join-explain.1)
        add_test(NAME ManPage.${checker}.${page}
                 COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_BINARY_DIR}/man/${page}
                         -DVERSION=${PROJECT_VERSION} -D${checker}=${LJ_${checker}}
                         -P ${PROJECT_SOURCE_DIR}/cmake/man_lint_test.cmake)
      endforeach()
    endforeach()
    # The links of the README and the reference pages, as GitHub renders them.
    find_package(Python3 COMPONENTS Interpreter)
    if(Python3_Interpreter_FOUND)
      add_test(NAME Docs.Links COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/doc_links_test.py
                                       ${PROJECT_SOURCE_DIR})
    else()
      message(STATUS "no python3: the links of README.md and docs/ are not checked")
    endif()
  endif()
endif()
