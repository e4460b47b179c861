# The releases of CHANGELOG.md: every heading "## X.Y.Z — YYYY-MM-DD" starts
# one, newest first. From them come the Debian changelog (its entries and
# dates) and the time stamp of packages made without git.
include_guard()

# aud_days_since_epoch(YEAR MONTH DAY OUT): the days from 1970-01-01 to that
# date of the proleptic Gregorian calendar (Howard Hinnant's days_from_civil).
function(aud_days_since_epoch year month day out)
  set(y ${year})
  if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR mp "(${month} + 9) % 12")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# aud_changelog_releases(FILE OUT): the releases of FILE as a list of
# "VERSION|YYYY-MM-DD", newest (first in the file) first.
function(aud_changelog_releases file out)
  file(STRINGS ${file} headings ENCODING UTF-8
    REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ — [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  set(releases)
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^## ([0-9.]+) — ([0-9-]+)$" "\\1|\\2" release "${heading}")
    list(APPEND releases "${release}")
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "${file} has no release heading \"## X.Y.Z — YYYY-MM-DD\"")
  endif()
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

# aud_release_minutes(RELEASES INDEX OUT): the minutes after midnight UTC
# that release INDEX of RELEASES (as aud_changelog_releases gives them) is
# dated at: one for each older release of the same date, so that releases
# made on one day keep their order (each Debian changelog entry must be newer
# than the one before it).
function(aud_release_minutes releases index out)
  list(GET releases ${index} this)
  string(REGEX REPLACE "^.*\\|" "" date "${this}")
  list(LENGTH releases count)
  math(EXPR next "${index} + 1")
  math(EXPR last "${count} - 1")
  set(minutes 0)
  if(next LESS_EQUAL last)
    foreach(i RANGE ${next} ${last})
      list(GET releases ${i} older)
      string(REGEX REPLACE "^.*\\|" "" older_date "${older}")
      if(older_date STREQUAL date)
        math(EXPR minutes "${minutes} + 1")
      endif()
    endforeach()
  endif()
  set(${out} ${minutes} PARENT_SCOPE)
endfunction()

# aud_date_epoch(YYYY-MM-DD OUT): the seconds since the epoch at midnight UTC
# of that date.
function(aud_date_epoch date out)
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" matched "${date}")
  aud_days_since_epoch(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# aud_newest_release_epoch(FILE OUT): the seconds since the epoch at which
# FILE's newest release is dated (aud_release_minutes).
function(aud_newest_release_epoch file out)
  aud_changelog_releases(${file} releases)
  list(GET releases 0 newest)
  string(REGEX REPLACE "^.*\\|" "" date "${newest}")
  aud_date_epoch(${date} seconds)
  aud_release_minutes("${releases}" 0 minutes)
  math(EXPR seconds "${seconds} + 60 * ${minutes}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# aud_rfc2822_date(YYYY-MM-DD MINUTES OUT): "Thu, 24 Dec 2026 00:01:00 +0000"
# for MINUTES 1 (minutes after midnight, less than 60).
function(aud_rfc2822_date date minutes out)
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" matched "${date}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  aud_days_since_epoch(${year} ${month} ${day} days)
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekday_names ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET month_names ${month_index} month_name)
  string(LENGTH "${day}" day_digits)
  if(day_digits EQUAL 1)
    set(day "0${day}")
  endif()
  if(minutes GREATER_EQUAL 60)
    message(FATAL_ERROR "more than 60 releases on ${date}")
  endif()
  set(mm ${minutes})
  if(minutes LESS 10)
    set(mm "0${minutes}")
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:${mm}:00 +0000" PARENT_SCOPE)
endfunction()
