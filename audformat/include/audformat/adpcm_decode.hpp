#pragma once
// Decoding of IMA ADPCM codes: each code byte carries two 4-bit codes, the
// earlier sample's in bits 0-3 and the next sample's in bits 4-7. Bit 3 of a
// code is the sign of the difference, bits 0-2 its magnitude.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audformat/adpcm_state.hpp"
#include "audformat/status.hpp"

namespace aud {

// Applies one 4-bit code (the low 4 bits of code) to the state and returns
// the new sample. A state out of range is clamped into range first. This is
// the plain step-by-step form of the decoder; the chunk decoders below move
// the state through precomputed tables and always agree with it.
std::int16_t reconstruct(AdpcmState& state, std::uint8_t code) noexcept;

// Decodes codes.size() code bytes into the first 2 * codes.size() samples.
// Refused, with nothing written and the state unchanged: a state out of
// range (InvalidState), fewer samples than that (BufferTooShort). No codes
// write nothing and leave the state alone.
Status decodeChunk(std::span<const std::uint8_t> codes, AdpcmState& state,
                   std::span<std::int16_t> samples) noexcept;

// The same, writing the samples as 4 * codes.size() bytes of PCM, low byte first.
Status decodeChunkToPcm(std::span<const std::uint8_t> codes, AdpcmState& state,
                        std::span<std::uint8_t> pcm) noexcept;

// The pointer forms: the caller guarantees room for 2 * compSize samples
// (4 * compSize bytes); the state is still checked.
inline Status decodeChunk(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                          std::int16_t* samples) noexcept {
    return decodeChunk({codes, compSize}, state, {samples, 2 * compSize});
}
inline Status decodeChunkToPcm(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                               std::uint8_t* pcm) noexcept {
    return decodeChunkToPcm({codes, compSize}, state, {pcm, 4 * compSize});
}

}  // namespace aud
