# The Windows zip's texts, at build time, from the manual pages:
#   cmake -DGROFF=PATH -DREADME_IN=FILE -DREADME=FILE -DMANUAL=FILE
#         -DPAGES="windows.7;tolvane.1;meristo.1" -DVERSION=X.Y.Z
#         -P cmake/WindowsTexts.cmake
# MANUAL.txt is PAGES rendered by groff as plain text (no bold, no
# underlining), one after the other; README.txt is README_IN with the usage
# lines of the manual pages. Both end their lines in CR LF.
cmake_minimum_required(VERSION 3.25)
foreach(variable GROFF README_IN README MANUAL PAGES VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WindowsTexts.cmake needs -D${variable}=...")
  endif()
endforeach()

set(manual "")
foreach(page IN LISTS PAGES)
  execute_process(
    COMMAND ${GROFF} -t -man -Tascii -P-cbou -rLL=78n -rHY=0 ${page}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff ${page} (status ${status}): ${warnings}")
  endif()
  # groff pads the pages with empty lines: one between two pages is enough.
  string(REGEX REPLACE "^\n+" "" text "${text}")
  string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  if(NOT manual STREQUAL "")
    string(APPEND manual "\n\n")
  endif()
  string(APPEND manual "${text}")
endforeach()
string(REGEX REPLACE "\n+$" "\n" manual "${manual}")
string(REPLACE "\n" "\r\n" manual "${manual}")
file(WRITE ${MANUAL} "${manual}")

# The usage lines: the manual pages' first diagnostic, as the programs print it.
set(AUD_USAGE_LINES "")
foreach(page IN LISTS PAGES)
  file(STRINGS ${page} usage REGEX "^\\.B \"Usage : ")
  if(usage)
    string(REGEX REPLACE "^\\.B \"(Usage : [^\"]*)\"$" "    \\1" usage "${usage}")
    string(APPEND AUD_USAGE_LINES "${usage}\n")
  endif()
endforeach()
string(STRIP "${AUD_USAGE_LINES}" AUD_USAGE_LINES)
set(AUD_USAGE_LINES "    ${AUD_USAGE_LINES}")
set(PROJECT_VERSION ${VERSION})
file(READ ${README_IN} readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${README} "${readme}")
