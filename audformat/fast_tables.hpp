#pragma once
// The tables the chunk decoder and the block encoder run on, derived from
// the step and index tables so that they move the state with a few loads and
// no branches. Private to the library: their layout may change with any
// release.

#include <array>
#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_tables.hpp"

namespace aud {

// The predictor change of magnitude bits m (0..7) at a step: step div 8 plus
// the step parts that bits 2, 1 and 0 select.
constexpr std::int32_t magnitudeDiff(std::int32_t step, unsigned m) {
    std::int32_t diff = step >> 3;
    if (m & 4) diff += step;
    if (m & 2) diff += step >> 1;
    if (m & 1) diff += step >> 2;
    return diff;
}

constexpr std::uint8_t nextRowIndex(std::size_t stepIndex, unsigned code) {
    return static_cast<std::uint8_t>(nextStepIndex(static_cast<int>(stepIndex), code));
}

// Decoding, one row of 256 entries per step index, one entry per code byte:
// the signed predictor changes of the byte's low and high code (the high one
// at the step index the low code left), and the step index after both codes,
// kept as the offset of its row (step index * 256) so that the next entry is
// that offset plus the next byte.
struct DecodeTables {
    std::array<std::int32_t, STEP_COUNT * 256 * 2> diffs{};  // low code's, high code's
    std::array<std::uint16_t, STEP_COUNT * 256> nextRow{};
};

constexpr std::int32_t signedDiff(std::size_t stepIndex, unsigned code) {
    const std::int32_t diff = magnitudeDiff(StepTable[stepIndex], code & 7);
    return (code & 8) ? -diff : diff;
}

constexpr DecodeTables makeDecodeTables() {
    // Per step index and 4-bit code first, so that the byte entries are only
    // lookups: compilers limit the work of a constant evaluation.
    std::array<std::int32_t, STEP_COUNT * 16> codeDiff{};
    std::array<std::uint8_t, STEP_COUNT * 16> codeNext{};
    for (std::size_t index = 0; index < STEP_COUNT; ++index) {
        for (unsigned code = 0; code < 16; ++code) {
            codeDiff[index * 16 + code] = signedDiff(index, code);
            codeNext[index * 16 + code] = nextRowIndex(index, code);
        }
    }
    DecodeTables t;
    for (std::size_t entry = 0; entry < STEP_COUNT * 256; ++entry) {
        const std::size_t low = entry / 256 * 16 + (entry & 15);
        const std::size_t high = std::size_t{codeNext[low]} * 16 + (entry >> 4 & 15);
        t.diffs[2 * entry] = codeDiff[low];
        t.diffs[2 * entry + 1] = codeDiff[high];
        t.nextRow[entry] = static_cast<std::uint16_t>(codeNext[high] * 256);
    }
    return t;
}

// Encoding, one row of ENCODE_ROW_SIZE values per step index. The encoder
// picks the magnitude bits m by subtracting step, step div 2 and step div 4
// in turn; since each part is larger than the sum of the smaller ones, that
// gives the largest m whose sum of parts does not exceed the difference: m is
// the number of the seven part sums (thresholds) that the difference reaches.
// The seven comparisons do not depend on each other, and a tree of three
// selections then picks the packed outcome of m (the predictor change, m and
// the next step index), so no chain of compare-and-subtract is needed. The
// next step index is packed as the offset of its row, which addresses the
// next row directly.
inline constexpr std::size_t ENCODE_ROW_SIZE = 16;
inline constexpr std::size_t ENCODE_THRESHOLDS = 0;  // 7 values: part sums of m = 1 .. 7
inline constexpr std::size_t ENCODE_OUTCOMES = 8;    // 8 values: packed outcome of m = 0 .. 7

// Bits 0-15: the predictor change magnitudeDiff (at most 61436); bits 16-18:
// m; bits 19-30: the row offset of the next step index (at most 88 * 16).
inline constexpr unsigned PACKED_M_SHIFT = 16;
inline constexpr unsigned PACKED_ROW_SHIFT = 19;

using EncodeTable = std::array<std::uint32_t, STEP_COUNT * ENCODE_ROW_SIZE>;

constexpr EncodeTable makeEncodeTable() {
    EncodeTable t{};
    for (std::size_t index = 0; index < STEP_COUNT; ++index) {
        const std::int32_t step = StepTable[index];
        std::uint32_t* row = t.data() + index * ENCODE_ROW_SIZE;
        for (unsigned m = 0; m < 8; ++m) {
            const auto diff = static_cast<std::uint32_t>(magnitudeDiff(step, m));
            const auto next = static_cast<std::uint32_t>(nextRowIndex(index, m) * ENCODE_ROW_SIZE);
            row[ENCODE_OUTCOMES + m] = diff | m << PACKED_M_SHIFT | next << PACKED_ROW_SHIFT;
            if (m > 0)
                row[ENCODE_THRESHOLDS + m - 1] =
                    static_cast<std::uint32_t>(magnitudeDiff(step, m) - (step >> 3));
        }
    }
    return t;
}

extern const DecodeTables DECODE_TABLES;
extern const EncodeTable ENCODE_TABLE;

}  // namespace aud
