#include "audformat/adpcm_decode.hpp"

#include <algorithm>

#include "audformat/byte_order.hpp"
#include "decode_kernels.hpp"
#include "fast_tables.hpp"

namespace aud {

std::int16_t reconstruct(AdpcmState& state, std::uint8_t code) noexcept {
    state = clampedState(state);
    code &= 0x0F;
    const int step = StepTable[static_cast<std::size_t>(state.stepIndex)];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    if (code & 8) diff = -diff;
    state.predictor = std::clamp(state.predictor + diff, -32768, 32767);
    state.stepIndex = static_cast<std::int16_t>(nextStepIndex(state.stepIndex, code));
    return static_cast<std::int16_t>(state.predictor);
}

namespace {

// The predictor is carried with 32768 added, in 0 .. 65535, so that the
// clamp of a sum is one unsigned comparison: a sum outside the range has left
// it below 0 (its sign is set) or above 65535. In real sound that is rare,
// and the comparison predicts well.
inline std::int32_t addClamped(std::int32_t biased, std::int32_t diff) {
    const std::int32_t sum = biased + diff;
    const std::int32_t limit = ~(sum >> 31) & 0xFFFF;  // 0 below the range, 65535 above it
    const bool outside = static_cast<std::uint32_t>(sum) > 0xFFFF;
    return outside ? limit : sum;
}

// The state runs through two chains: the step index, which the byte table
// moves by both codes of a byte in one load, and the predictor, which takes
// the byte's two differences with a clamp after each.
template <typename StorePair>
inline void decodeBytes(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                        StorePair storePair) {
    constexpr std::int32_t BIAS = 32768;
    const DecodeTables& t = DECODE_TABLES;
    std::size_t row = static_cast<std::size_t>(state.stepIndex) * 256;
    std::int32_t biased = state.predictor + BIAS;
    for (std::size_t i = 0; i < compSize; ++i) {
        const std::size_t entry = row + codes[i];
        const std::int32_t first = addClamped(biased, t.diffs[2 * entry]);
        biased = addClamped(first, t.diffs[2 * entry + 1]);
        row = t.nextRow[entry];
        storePair(i, static_cast<std::int16_t>(first - BIAS),
                  static_cast<std::int16_t>(biased - BIAS));
    }
    state.stepIndex = static_cast<std::int16_t>(row / 256);
    state.predictor = biased - BIAS;
}

}  // namespace

void decodeToPcmScalar(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                       std::uint8_t* pcm) {
    // Both samples of a byte go out as one 32-bit little-endian field.
    decodeBytes(codes, compSize, state, [pcm](std::size_t i, std::int16_t a, std::int16_t b) {
        store32(pcm + 4 * i, static_cast<std::uint16_t>(a) |
                                 static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16);
    });
}

DecodeKernel chosenDecodeKernel() {
#if AUDFORMAT_HAS_AVX2_DECODER
    static const DecodeKernel chosen = cpuHasAvx2() ? DecodeKernel::Avx2 : DecodeKernel::Scalar;
    return chosen;
#else
    return DecodeKernel::Scalar;
#endif
}

void decodeUnchecked(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                     std::int16_t* samples) {
#if AUDFORMAT_HAS_AVX2_DECODER
    if (chosenDecodeKernel() == DecodeKernel::Avx2) {
        decodeToPcmAvx2(codes, compSize, state, reinterpret_cast<std::uint8_t*>(samples));
        return;
    }
#endif
    decodeBytes(codes, compSize, state, [samples](std::size_t i, std::int16_t a, std::int16_t b) {
        samples[2 * i] = a;
        samples[2 * i + 1] = b;
    });
}

void decodeToPcmUnchecked(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                          std::uint8_t* pcm) {
#if AUDFORMAT_HAS_AVX2_DECODER
    if (chosenDecodeKernel() == DecodeKernel::Avx2) {
        decodeToPcmAvx2(codes, compSize, state, pcm);
        return;
    }
#endif
    decodeToPcmScalar(codes, compSize, state, pcm);
}

Status decodeChunk(std::span<const std::uint8_t> codes, AdpcmState& state,
                   std::span<std::int16_t> samples) noexcept {
    if (!isValidState(state)) return Status::InvalidState;
    if (samples.size() / 2 < codes.size()) return Status::BufferTooShort;
    decodeUnchecked(codes.data(), codes.size(), state, samples.data());
    return Status::Ok;
}

Status decodeChunkToPcm(std::span<const std::uint8_t> codes, AdpcmState& state,
                        std::span<std::uint8_t> pcm) noexcept {
    if (!isValidState(state)) return Status::InvalidState;
    if (pcm.size() / 4 < codes.size()) return Status::BufferTooShort;
    decodeToPcmUnchecked(codes.data(), codes.size(), state, pcm.data());
    return Status::Ok;
}

}  // namespace aud
