# ctest: compiles every LaTeX output among the explanation's golden files with
# pdflatex -halt-on-error, so that a name LaTeX cannot take, a bad escape or
# an unbalanced list fails the test: each document as it is, each fragment
# (a name ending in -fragment) inside a minimal document of the T1 encoding,
# as the fragment's first line asks. Then renders page PAGE_NUMBER of PAGE's
# PDF to WORK_DIR/page.png with pdftoppm, which must give a real picture.
# Fonts that TeX makes on the way go into WORK_DIR, not the home folder.
#
#   cmake -DGOLDEN_DIR=tests/golden -DWORK_DIR=dir -DPDFLATEX=pdflatex -DPDFTOPPM=pdftoppm
#         -DPAGE=abcde-all -DPAGE_NUMBER=1 -P latex_test.cmake

cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ENV{TEXMFVAR} "${WORK_DIR}/texmf-var")

file(GLOB outputs "${GOLDEN_DIR}/*.tex")
if(NOT outputs)
  message(FATAL_ERROR "no LaTeX output in ${GOLDEN_DIR}")
endif()
set(failed "")
foreach(output IN LISTS outputs)
  get_filename_component(name "${output}" NAME_WE)
  if(name MATCHES "-fragment$")
    configure_file("${output}" "${WORK_DIR}/${name}-body.tex" COPYONLY)
    file(WRITE "${WORK_DIR}/${name}.tex"
         "\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\begin{document}\n"
         "\\input{${name}-body}\n\\end{document}\n")
  else()
    configure_file("${output}" "${WORK_DIR}/${name}.tex" COPYONLY)
  endif()
  execute_process(COMMAND "${PDFLATEX}" -halt-on-error -interaction=nonstopmode "${name}.tex"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE log
                  ERROR_VARIABLE log)
  if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/${name}.pdf")
    string(REGEX MATCH "![^\n]*\n[^\n]*\n[^\n]*" error "${log}")
    message(SEND_ERROR "pdflatex failed on ${name}.tex: ${error}")
    list(APPEND failed "${name}")
  else()
    message(STATUS "compiled ${name}.tex")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "pdflatex failed on: ${failed}")
endif()

execute_process(COMMAND "${PDFTOPPM}" -png -r 110 -f ${PAGE_NUMBER} -l ${PAGE_NUMBER} -singlefile
                        "${PAGE}.pdf" page
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status ERROR_VARIABLE err)
file(SIZE "${WORK_DIR}/page.png" size)
if(NOT status EQUAL 0 OR size LESS 10000)
  message(FATAL_ERROR "pdftoppm gave no picture of page ${PAGE_NUMBER} of ${PAGE}.pdf: ${err}")
endif()
message(STATUS "page ${PAGE_NUMBER} of ${PAGE}.pdf: ${WORK_DIR}/page.png, ${size} bytes")
