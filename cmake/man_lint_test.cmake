# ctest: checks a manual page with the formatters that man uses, and fails on
# any warning. groff -ww turns on every warning (unknown macros and escapes,
# lines that cannot be broken, bad numbers); mandoc -T lint checks the man
# macros' structure. Also checks that the page names this version.
#
#   cmake -DPAGE=page.1 -DVERSION=x.y.z [-DGROFF=groff] [-DMANDOC=mandoc] -P man_lint_test.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no manual page ${PAGE}")
endif()

set(checkers "")
if(GROFF)
  list(APPEND checkers GROFF)
  set(GROFF_COMMAND "${GROFF}" -ww -b -z -man -Tutf8 "${PAGE}")
endif()
if(MANDOC)
  list(APPEND checkers MANDOC)
  set(MANDOC_COMMAND "${MANDOC}" -T lint -W warning "${PAGE}")
endif()
if(NOT checkers)
  message(FATAL_ERROR "neither groff nor mandoc given")
endif()
foreach(checker IN LISTS checkers)
  execute_process(COMMAND ${${checker}_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  list(JOIN ${checker}_COMMAND " " shown)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${shown}: status ${status}\n${out}${err}")
  endif()
  message(STATUS "${shown}: no warning")
endforeach()

file(STRINGS "${PAGE}" header REGEX "^\\.TH ")
if(NOT header MATCHES "\"lossless-join ${VERSION}\"")
  message(FATAL_ERROR "the page's .TH line does not name version ${VERSION}: ${header}")
endif()
