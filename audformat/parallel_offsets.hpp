#pragma once
// The offsets a piece of an encoding keeps: the parallel encoder's rule for
// taking a recorded piece over when the true start differs from the one it
// was encoded from by its predictor alone. Private to the library.
//
// An encoding from state (i, p) picks, for each sample, the code whose range
// of differences d = sample - predictor holds d. From (i, p + e) every
// difference is d - e; while each d - e stays in its code's range and no
// predictor sum reaches past a rail in either encoding, every code is the
// same, the step index follows the same codes, and each predictor is the
// recorded one plus e (docs/design.md has the argument in full).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"
#include "encode_kernel.hpp"
#include "fast_tables.hpp"

namespace aud {

// The predictor offsets e for which an encoding of a piece from its
// recorded start with e added to the predictor (the step index the same)
// picks the recorded codes, and its states are the recorded ones plus e: lo
// <= e <= hi. Empty (lo > hi) when not known.
struct Offsets {
    std::int32_t lo = 1;
    std::int32_t hi = 0;
    bool keep(std::int32_t e) const { return lo <= e && e <= hi; }
};

// The differences d = sample - predictor for which the encoder picks each
// code at each step index: codes m and 8 + m at a row of ENCODE_TABLE, m the
// magnitude bits, cover lo(m) <= d <= hi(m) and -hi(m) <= d <= -max(lo(m), 1),
// where lo(m) is the sum of the step parts that m selects and hi(m) is
// lo(m + 1) - 1 (for m = 7, the largest difference there is).
// Kept side by side, {lo, hi}, at the row's offset plus code: rows of
// ENCODE_TABLE are 16 values long, one for each code here.
static_assert(ENCODE_ROW_SIZE == 16);
struct CodeRange {
    std::int32_t lo;
    std::int32_t hi;
};
using CodeRanges = std::array<CodeRange, STEP_COUNT * 16>;

constexpr CodeRanges makeCodeRanges() {
    CodeRanges r{};
    for (std::size_t index = 0; index < STEP_COUNT; ++index) {
        const std::int32_t step = StepTable[index];
        const auto parts = [step](unsigned m) { return magnitudeDiff(step, m) - (step >> 3); };
        for (unsigned m = 0; m < 8; ++m) {
            const std::int32_t lo = parts(m);
            const std::int32_t hi = m == 7 ? 65535 : parts(m + 1) - 1;
            r[index * 16 + m] = {lo, hi};
            r[index * 16 + 8 + m] = {-hi, -std::max(lo, 1)};
        }
    }
    return r;
}

inline constexpr CodeRanges CODE_RANGES = makeCodeRanges();

// Gathers, while a piece is encoded, the offsets that keep each of its codes
// (d - e within the code's range).
struct CodeOffsetWatch {
    std::int32_t lo = -65536;
    std::int32_t hi = 65536;

    void operator()(std::size_t row, std::int32_t d, unsigned code, std::int32_t) {
        const CodeRange range = CODE_RANGES[row + code];
        lo = std::max(lo, d - range.hi);
        hi = std::min(hi, d - range.lo);
    }
};

// The same, and the range of the predictor sums before the clamp, which with
// the offset added must stay within the rails.
struct OffsetWatch : CodeOffsetWatch {
    std::int32_t sumLo = 32767;
    std::int32_t sumHi = -32768;

    void operator()(std::size_t row, std::int32_t d, unsigned code, std::int32_t sum) {
        CodeOffsetWatch::operator()(row, d, code, sum);
        sumLo = std::min(sumLo, sum);
        sumHi = std::max(sumHi, sum);
    }

    // A piece whose own encoding was clamped at a rail keeps no offset: the
    // clamp takes part of it away.
    Offsets offsets() const {
        if (sumLo < -32768 || sumHi > 32767) return {};
        return {std::max(lo, -32768 - sumLo), std::min(hi, 32767 - sumHi)};
    }
};

// A sum past a rail needs samples near it: a code with the sign clear moves
// the predictor up, to at most step div 8 past the sample (the difference is
// at least the code's part sum, and the change is that plus step div 8), and
// one with the sign set moves it down, to at most that far below the sample.
// So where every sample lies within RAIL_CLEARANCE of 0, every sum, and every
// sum moved by an offset that keeps the codes, stays within
// max |sample| + 4095 + |e| of 0, and only that bound is checked, at the
// piece's end, in place of watching the sums: the most the offset may add to
// the piece's largest sample before the sums could reach a rail.
inline constexpr std::int32_t STEP_DIV_8_MAX = 32767 >> 3;
inline constexpr std::int32_t RAIL_CLEARANCE = 32767 - STEP_DIV_8_MAX;

// Encodes samples[0 .. n - 1] as encodeUnchecked does, and returns the
// offsets the encoding keeps.
inline Offsets encodeKeepingOffsets(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                                    std::uint8_t* codes) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        low = std::min<std::int32_t>(low, samples[i]);
        high = std::max<std::int32_t>(high, samples[i]);
    }
    if (low < -RAIL_CLEARANCE || high > RAIL_CLEARANCE) {
        OffsetWatch watch;
        encodeWatched(samples, n, state, codes, watch);
        return watch.offsets();
    }
    CodeOffsetWatch watch;
    encodeWatched(samples, n, state, codes, watch);
    return {std::max(watch.lo, -32768 - (low - STEP_DIV_8_MAX)),
            std::min(watch.hi, 32767 - (high + STEP_DIV_8_MAX))};
}

}  // namespace aud
