#pragma once
// The block encoder with no check, for the library's own callers that have
// checked already: the state must be in range and codes must have room for
// (n + 1) / 2 bytes. encodeBlock checks and calls it. Private to the library.

#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"

namespace aud {

void encodeUnchecked(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                     std::uint8_t* codes);

}  // namespace aud
