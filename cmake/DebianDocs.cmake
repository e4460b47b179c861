# Each Debian package's /usr/share/doc/PACKAGE: the machine-readable copyright
# file (its licence text taken from LICENSE) and the changelog in Debian's
# format, gzipped, written at build time from CHANGELOG.md
# (cmake/DebianChangelog.cmake).
include(cmake/Gzip.cmake)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(AUD_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" permission_start)
string(SUBSTRING "${licence}" ${permission_start} -1 permission)
string(STRIP "${permission}" permission)
# In a copyright file, the licence text is indented by one blank, and an empty
# line is written as " .".
string(REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " AUD_LICENCE_TEXT " ${permission}")

set(docs ${PROJECT_BINARY_DIR}/debian-docs)
configure_file(packaging/debian/copyright.in ${docs}/copyright @ONLY)
add_custom_command(OUTPUT ${docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG_MD=${PROJECT_SOURCE_DIR}/CHANGELOG.md
    -DOUTPUT=${docs}/changelog -DPACKAGE=tolvane-meristo "-DCONTACT=${AUD_CONTACT}"
    -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMAND ${AUD_GZIP} -9nf ${docs}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    ${PROJECT_SOURCE_DIR}/cmake/ChangelogDates.cmake
  COMMENT "Debian changelog from CHANGELOG.md" VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${docs}/changelog.gz)

foreach(package_component tolvane-meristo:programs ${AUD_LIBRARY_PACKAGE}:library
    libaudformat-dev:dev python3-audadpcm:python)
  string(REPLACE ":" ";" package_component ${package_component})
  list(GET package_component 0 package)
  list(GET package_component 1 component)
  install(FILES ${docs}/copyright ${docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
