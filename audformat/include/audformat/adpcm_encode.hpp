#pragma once
// Encoding of 16-bit samples into IMA ADPCM codes, two to a byte. The state
// moves as the decoder's reconstruct moves it, so after every block it equals
// the state of a decoder that decoded the same bytes from the same start.

#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"

namespace aud {

// Chooses the code for one sample by the step-by-step rule and moves the
// state through reconstruct. This is the plain form of the encoder; the
// block encoder below works from precomputed tables and must agree with it.
std::uint8_t encodeSample(AdpcmState& state, std::int16_t sample);

// Encodes n samples into (n + 1) / 2 code bytes. For an odd n the last byte
// carries only a low nibble.
void encodeBlock(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                 std::uint8_t* codes);

}  // namespace aud
