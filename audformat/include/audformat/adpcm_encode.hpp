#pragma once
// Encoding of 16-bit samples into IMA ADPCM codes, two to a byte. The state
// moves as the decoder's reconstruct moves it, so after every block it equals
// the state of a decoder that decoded the same bytes from the same start.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audformat/adpcm_state.hpp"
#include "audformat/status.hpp"

namespace aud {

// Chooses the code for one sample by the step-by-step rule and moves the
// state through reconstruct; a state out of range is clamped into range
// first. This is the plain form of the encoder; the block encoder below works
// from precomputed tables and always agrees with it.
std::uint8_t encodeSample(AdpcmState& state, std::int16_t sample) noexcept;

// Encodes samples.size() samples into the first (n + 1) / 2 code bytes. For
// an odd n the last byte carries only a low nibble. Refused, with nothing
// written and the state unchanged: a state out of range (InvalidState),
// fewer code bytes than that (BufferTooShort).
Status encodeBlock(std::span<const std::int16_t> samples, AdpcmState& state,
                   std::span<std::uint8_t> codes) noexcept;

// The pointer form: the caller guarantees room for (n + 1) / 2 code bytes;
// the state is still checked.
inline Status encodeBlock(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                          std::uint8_t* codes) noexcept {
    return encodeBlock({samples, n}, state, {codes, (n + 1) / 2});
}

}  // namespace aud
