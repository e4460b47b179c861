/*
 * Returns the version macros' values as fixed when this file was compiled.
 */
#include "audformat/version.hpp"

namespace aud {

const char* versionString() noexcept { return AUDFORMAT_VERSION_STRING; }

std::uint32_t versionNumber() noexcept { return AUDFORMAT_VERSION_NUMBER; }

}  // namespace aud
