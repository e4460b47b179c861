# CLI11 and nlohmann-json, which audkit and the tools' rules (toolrules/) are
# built on, found for every folder below the one that includes this file.
# Both are header-only: a cross build takes the host's, through links to
# their folders alone (the host's /usr/include is not the target's).
find_package(CLI11 CONFIG QUIET)
find_package(nlohmann_json 3 CONFIG QUIET)
set(AUDKIT_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(folder CLI nlohmann)
  if(folder STREQUAL CLI)
    set(found TARGET CLI11::CLI11)
  else()
    set(found TARGET nlohmann_json::nlohmann_json)
  endif()
  if(NOT ${found})
    if(NOT EXISTS /usr/include/${folder})
      message(FATAL_ERROR "audkit needs CLI11 and nlohmann-json (Debian: libcli11-dev "
        "nlohmann-json3-dev), or configure with -DAUD_BUILD_AUDKIT=OFF")
    endif()
    file(MAKE_DIRECTORY ${AUDKIT_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${folder} ${AUDKIT_HOST_HEADERS}/${folder} SYMBOLIC)
    set(AUDKIT_USES_HOST_HEADERS ON)
  endif()
endforeach()
