/*
 * Decodes one chunk's codes to PCM and, where outSize asks for more than they give, repeats the
 * last predictor.
 */
#include "audformat/aud_chunk_pcm.hpp"

#include "audformat/byte_order.hpp"
#include "decode_kernels.hpp"

namespace aud {

Status decodeChunkPcm(std::span<const std::uint8_t> codes, std::uint16_t outSize, AdpcmState& state,
                      std::span<std::uint8_t> room) noexcept {
    if (!isValidState(state)) return Status::InvalidState;
    if (room.size() < chunkPcmRoom(codes.size(), outSize)) return Status::BufferTooShort;
    decodeToPcmUnchecked(codes.data(), codes.size(), state, room.data());
    const auto fill = static_cast<std::uint16_t>(state.predictor);
    // Rounded up for an odd outSize: 3 code bytes give 6 samples, outSize 15 needs 8, so two are
    // filled.
    const std::size_t needed = (std::size_t{outSize} + 1) / 2;
    for (std::size_t i = 2 * codes.size(); i < needed; ++i) store16(&room[2 * i], fill);
    return Status::Ok;
}

}  // namespace aud
