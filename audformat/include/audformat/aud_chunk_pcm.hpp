#pragma once
// The PCM of one AUD chunk. A chunk's compSize code bytes decode to
// 4 x compSize bytes of PCM, but its outSize decides how many it stands for:
// exactly its first outSize bytes of decoded samples, then, where outSize is
// larger, the fill sample as often as needed (an odd outSize ends on the fill
// sample's low byte). The fill is the last sample decoded so far in the file:
// the chunk's own last, or an earlier chunk's when it has no codes (0 before
// any). The state runs on through every code, also through codes whose
// samples are cut.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audformat/adpcm_state.hpp"
#include "audformat/status.hpp"

namespace aud {

// The bytes decodeChunkPcm needs for a chunk: room for all its decoded
// samples and for its fill, of which the first outSize bytes are its PCM.
inline constexpr std::size_t chunkPcmRoom(std::size_t compSize, std::size_t outSize) {
    const std::size_t decoded = 2 * compSize;
    const std::size_t needed = (outSize + 1) / 2;
    return 2 * (decoded > needed ? decoded : needed);
}

// Decodes the chunk's codes through state into room and fills it: room's
// first outSize bytes are then the chunk's PCM, the rest is scratch. Refused,
// with nothing written and the state unchanged: a state out of range
// (InvalidState), room smaller than chunkPcmRoom (BufferTooShort).
Status decodeChunkPcm(std::span<const std::uint8_t> codes, std::uint16_t outSize, AdpcmState& state,
                      std::span<std::uint8_t> room) noexcept;

}  // namespace aud
