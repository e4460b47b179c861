#pragma once
// The library's version: that of the headers a program is built with, and
// that of the library it runs with (which, for a shared library, can be a
// later one of the same major version).

#include <cstdint>

#include "audformat/audformat_version.h"

namespace aud {

inline constexpr int VERSION_MAJOR = AUDFORMAT_VERSION_MAJOR;
inline constexpr int VERSION_MINOR = AUDFORMAT_VERSION_MINOR;
inline constexpr int VERSION_PATCH = AUDFORMAT_VERSION_PATCH;

// The running library's version as "major.minor.patch".
const char* versionString() noexcept;
// The running library's version as major * 10000 + minor * 100 + patch.
std::uint32_t versionNumber() noexcept;

}  // namespace aud
