# Installation and packaging of the programs; audformat/CMakeLists.txt installs
# the library. Four install components, which are also the Debian packages:
#   programs  tolvane, meristo, audkit and their manual
#             pages                                        -> tolvane-meristo
#   library   the shared libaudformat.so.N                 -> libaudformatN
#   dev       audformat's headers, the .so link, archive,
#             CMake package and pkg-config file            -> libaudformat-dev
#   python    the Python package of python/ (only in the
#             Debian configuration)                        -> python3-audadpcm
# On Windows, `cpack` makes a zip of the programs, the licence, a README and
# the manual (MANUAL.txt), and in its folder library/ audformat.dll with its
# import library, its .def file and the C header. The programs are those the
# build makes: audkit is one unless it is configured with -DAUD_BUILD_AUDKIT=OFF.
#
# The Debian packages, from a build directory of their own:
#   cmake -S . -B build-deb -DAUD_DEBIAN_PACKAGES=ON -DBUILD_TESTING=OFF
#   cmake --build build-deb -j"$(nproc)"
#   SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) cpack --config build-deb/CPackConfig.cmake -B build-deb/packages
# The Windows zip, from the cross build:
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-mingw -j"$(nproc)"
#   SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) cpack --config build-mingw/CPackConfig.cmake -B build-mingw/package
set(AUD_CONTACT "tolvane and meristo developers <tolvane-meristo@example.org>")
get_target_property(AUD_LIBRARY_SOVERSION audformat_shared SOVERSION)
set(AUD_LIBRARY_PACKAGE libaudformat${AUD_LIBRARY_SOVERSION})

# The manual pages are the one source of the usage, the messages and the exit
# statuses: the Windows zip's README.txt and MANUAL.txt are made from them
# (cmake/WindowsTexts.cmake), in every build where groff is found (the
# tests check them) and always in the Windows one, which ships them.
set(AUD_PROGRAMS tolvane meristo)
if(TARGET audkit)
  list(APPEND AUD_PROGRAMS audkit)
endif()
set(AUD_PAGES)
foreach(program IN LISTS AUD_PROGRAMS)
  configure_file(man/${program}.1.in man/${program}.1 @ONLY)
  list(APPEND AUD_PAGES ${program}.1)
endforeach()
configure_file(packaging/windows/windows.7.in man/windows.7 @ONLY)
if(WIN32)
  find_program(AUD_GROFF groff REQUIRED)
else()
  find_program(AUD_GROFF groff)
endif()
if(AUD_GROFF)
  set(AUD_WINDOWS_PAGES ${PROJECT_BINARY_DIR}/man/windows.7)
  foreach(page IN LISTS AUD_PAGES)
    list(APPEND AUD_WINDOWS_PAGES ${PROJECT_BINARY_DIR}/man/${page})
  endforeach()
  set(AUD_WINDOWS_TEXTS ${PROJECT_BINARY_DIR}/windows/README.txt
    ${PROJECT_BINARY_DIR}/windows/MANUAL.txt)
  add_custom_command(OUTPUT ${AUD_WINDOWS_TEXTS}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${AUD_GROFF}
      -DREADME_IN=${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
      -DREADME=${PROJECT_BINARY_DIR}/windows/README.txt
      -DMANUAL=${PROJECT_BINARY_DIR}/windows/MANUAL.txt
      "-DPAGES=${AUD_WINDOWS_PAGES}" -DVERSION=${PROJECT_VERSION}
      -P ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
    DEPENDS ${AUD_WINDOWS_PAGES} ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
      ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
    COMMENT "README.txt and MANUAL.txt of the Windows zip from the manual pages" VERBATIM)
  add_custom_target(windows_texts ALL DEPENDS ${AUD_WINDOWS_TEXTS})
endif()

if(WIN32)
  install(TARGETS ${AUD_PROGRAMS} RUNTIME DESTINATION . COMPONENT programs)
  # Text files for Windows users end their lines in CR LF.
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${AUD_WINDOWS_TEXTS}
    DESTINATION . COMPONENT programs)
else()
  install(TARGETS ${AUD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  set(AUD_MAN_PAGES)
  foreach(page IN LISTS AUD_PAGES)
    set(page ${PROJECT_BINARY_DIR}/man/${page})
    if(AUD_DEBIAN_PACKAGES)
      include(cmake/Gzip.cmake)
      aud_gzip(${page})
      string(APPEND page .gz)
    endif()
    list(APPEND AUD_MAN_PAGES ${page})
  endforeach()
  install(FILES ${AUD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  if(AUD_DEBIAN_PACKAGES)
    # Where Debian's python3 finds the packages of Debian.
    install(DIRECTORY python/audadpcm DESTINATION lib/python3/dist-packages COMPONENT python
      FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
    include(cmake/DebianDocs.cmake)
  else()
    install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvane-meristo
      COMPONENT programs)
  endif()
endif()

set(CPACK_PACKAGE_NAME tolvane-meristo)
set(CPACK_PACKAGE_VENDOR "the tolvane and meristo developers")
set(CPACK_PACKAGE_CONTACT "${AUD_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # One zip of the programs and of the DLL for C, C# or Python programs; the
  # C++ headers, the archive and the CMake package are for mingw-w64 builds
  # from the sources.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL programs library)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs library dev python)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The packages are made from this tree itself, so their version is the
  # release's alone (a native package in Debian's words).
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tolvane-meristo)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "converters between AUD sound files and WAV files
tolvane decodes AUD sound files (4-bit IMA ADPCM in chunks) into 16-bit
mono WAV files; meristo encodes 16-bit mono WAV files into AUD files.
audkit converts many files at once with the same bytes, reads pipes and
every sound libsndfile reads, says what a file holds and repairs one.")

  # The shared library's package is named after its SONAME, as Debian's
  # shared library policy has it: libaudformat.so.N in libaudformatN.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${AUD_LIBRARY_PACKAGE})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SOURCE tolvane-meristo)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
  # The shlibs file and the ldconfig trigger of a package that holds a shared
  # library: only this one does.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  # The dynamic linker's cache is refreshed by dpkg's ldconfig trigger, as
  # Debian asks, not by the postinst and postrm that call ldconfig, which cpack
  # writes unless the package brings maintainer scripts of those names.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postinst
    ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postrm)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "AUD sound file records and 4-bit IMA ADPCM coding (shared library)
audformat is the library under tolvane and meristo: the records of AUD
files and the 4-bit IMA ADPCM decoder and encoder, with a C interface for C
and for any language that calls C. This package holds the shared library.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-audadpcm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE tolvane-meristo)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The package was python3-audformat up to 1.4.0; the new one takes its place.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_BREAKS "python3-audformat")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_REPLACES "python3-audformat")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3:any, python3-numpy, ${AUD_LIBRARY_PACKAGE} (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "AUD sound files as numpy arrays (Python 3)
audadpcm reads and writes AUD sound files (4-bit IMA ADPCM in chunks) as
numpy int16 arrays, with the bytes of tolvane and meristo: read, write,
info, decode, encode and a streaming reader, on the audformat library.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libaudformat-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${AUD_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEV_PACKAGE_SOURCE tolvane-meristo)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION "AUD sound file records and 4-bit IMA ADPCM coding (C++20)
audformat is the C++ library under tolvane and meristo: the records of AUD
files and the 4-bit IMA ADPCM decoder and encoder. This package holds its
headers, the link to the shared library, the static library, a CMake
package (find_package(audformat)) and a pkg-config file.")
endif()
# What cpack does first, in every build: the time stamp of the packages' files
# (and of the Windows programs, which stripping stamps anew) is
# SOURCE_DATE_EPOCH when it is set, else the last commit's time where the
# sources are a git work tree of their own, else midnight UTC of the newest
# release in CHANGELOG.md (a tree from `git archive` or a release tarball).
# So the same sources always give the same packages, byte for byte.
include(cmake/ChangelogDates.cmake)
aud_newest_release_epoch(${PROJECT_SOURCE_DIR}/CHANGELOG.md AUD_RELEASE_EPOCH)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
find_program(AUD_GIT git)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(cpack_project_config "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(top \"\")
  if(EXISTS \"${AUD_GIT}\")
    execute_process(COMMAND \"${AUD_GIT}\" -C \"${PROJECT_SOURCE_DIR}\" rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(top AND top STREQUAL \"${PROJECT_SOURCE_DIR}\")
    execute_process(COMMAND \"${AUD_GIT}\" -C \"${PROJECT_SOURCE_DIR}\" log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ENV{SOURCE_DATE_EPOCH} \"\${commit_time}\")
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${AUD_RELEASE_EPOCH})
  endif()
endif()
")
# Debian packages come from the packaging configuration alone: the default
# build's static, unstripped programs have no place in one.
if(NOT WIN32 AND NOT AUD_DEBIAN_PACKAGES)
  string(APPEND cpack_project_config "if(CPACK_GENERATOR STREQUAL \"DEB\")
  message(FATAL_ERROR \"The Debian packages come from a build configured with \"
    \"-DAUD_DEBIAN_PACKAGES=ON (see cmake/Install.cmake); this build is not.\")
endif()
")
endif()
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "${cpack_project_config}")
include(CPack)
