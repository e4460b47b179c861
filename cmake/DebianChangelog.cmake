# Writes the Debian changelog of a package from CHANGELOG.md, at build time:
#   cmake -DCHANGELOG_MD=FILE -DOUTPUT=FILE -DPACKAGE=NAME -DCONTACT="Name <mail>"
#         -P cmake/DebianChangelog.cmake
# Every release heading "## X.Y.Z — YYYY-MM-DD" becomes an entry of that
# version and date (midnight UTC, a minute later for each older release of
# the same date), "### Added" and the like (and a "####" heading under a
# "###" theme) a line "  Added:",
# and every list item or paragraph under it a "  * " item, wrapped at 78
# columns. Text before the first release (the file's introduction and any
# "## Unreleased" section) is left out.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ChangelogDates.cmake)

foreach(variable CHANGELOG_MD OUTPUT PACKAGE CONTACT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ ${CHANGELOG_MD} text)
# A list splits on ";" and groups on brackets: all three stand in for
# control characters (one column each, as wide as they) while the text is a
# list.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open}" text "${text}")
string(REPLACE "]" "${close}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

aud_changelog_releases(${CHANGELOG_MD} releases)
set(release_index 0)
set(result "")
set(item "")
set(in_release FALSE)
set(trailer "")

# Appends the item gathered so far to result, wrapped, and empties it (a
# macro: it sets words, wrapped, fresh and length in the caller's scope).
macro(flush_item)
  if(NOT item STREQUAL "")
    string(REGEX REPLACE " +" ";" words "${item}")
    set(wrapped "  *")
    set(fresh TRUE)
    foreach(word IN LISTS words)
      string(LENGTH "${wrapped} ${word}" length)
      if(length GREATER 78 AND NOT fresh)
        string(APPEND result "${wrapped}\n")
        set(wrapped "   ")
      endif()
      string(APPEND wrapped " ${word}")
      set(fresh FALSE)
    endforeach()
    string(APPEND result "${wrapped}\n")
    set(item "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) — ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    flush_item()
    string(APPEND result "${trailer}")
    aud_release_minutes("${releases}" ${release_index} minutes)
    math(EXPR release_index "${release_index} + 1")
    aud_rfc2822_date(${date} ${minutes} rfc_date)
    string(APPEND result "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${CONTACT}  ${rfc_date}\n\n")
    set(in_release TRUE)
  elseif(line MATCHES "^## ")
    flush_item()
    set(in_release FALSE)
  elseif(NOT in_release)
  elseif(line MATCHES "^####? (.*)$")
    set(heading "${CMAKE_MATCH_1}")
    flush_item()
    string(APPEND result "  ${heading}:\n")
  elseif(line MATCHES "^- (.*)$")
    set(first_line "${CMAKE_MATCH_1}")
    flush_item()
    set(item "${first_line}")
  elseif(line MATCHES "^ *$")
    flush_item()
  else()
    string(STRIP "${line}" stripped)
    string(APPEND item " ${stripped}")
    string(STRIP "${item}" item)
  endif()
endforeach()
flush_item()
string(APPEND result "${trailer}")
string(REGEX REPLACE "\n\n$" "\n" result "${result}")

string(REPLACE "${semicolon}" ";" result "${result}")
string(REPLACE "${open}" "[" result "${result}")
string(REPLACE "${close}" "]" result "${result}")
file(WRITE ${OUTPUT} "${result}")
