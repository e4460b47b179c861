#pragma once
// Decoding of IMA ADPCM codes: each code byte carries two 4-bit codes, the
// earlier sample's in bits 0-3 and the next sample's in bits 4-7. Bit 3 of a
// code is the sign of the difference, bits 0-2 its magnitude.

#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"

namespace aud {

// Applies one 4-bit code to the state and returns the new sample. This is the
// plain step-by-step form of the decoder; the chunk decoders below move the
// state through precomputed tables and must always agree with it.
std::int16_t reconstruct(AdpcmState& state, std::uint8_t code);

// Decodes compSize code bytes into 2 * compSize samples. The caller owns
// both buffers; compSize 0 writes nothing and leaves the state alone.
void decodeChunk(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                 std::int16_t* samples);

// The same, writing the samples as 4 * compSize bytes of PCM, low byte first.
void decodeChunkToPcm(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                      std::uint8_t* pcm);

}  // namespace aud
