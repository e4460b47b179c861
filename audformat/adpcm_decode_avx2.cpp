// The chunk decoder on AVX2 registers, 32 code bytes (64 samples) at a time.
//
// The step index after a run of codes is a function of the index it started
// from of the form x -> clamp(x + a, lo, hi), and the composition of two such
// functions has the same form. Each code byte's function (its two codes
// composed) is looked up, and a prefix scan composes them in 8-bit lanes, so
// the step index before every byte follows from the block's start index at
// once. The predictor changes of both codes of each byte are then loaded by
// (step index, byte) from the decoding table, and a prefix sum of them gives
// the samples, exactly as long as no sum leaves the sample range. A block
// where one does is decoded again by the scalar decoder, which clamps; in
// sound that happens rarely.
//
// In 8-bit lanes, a is kept with saturating adds: an a beyond +-127 sends
// every x in 0 .. 88 past the clamp either way, so the function is the same.

#include "decode_kernels.hpp"

#if AUDFORMAT_HAS_AVX2_DECODER

#include <immintrin.h>

#include <algorithm>
#include <array>

#include "fast_tables.hpp"

namespace aud {

bool cpuHasAvx2() {
    // Safe even before the C runtime's constructors have run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

namespace {

constexpr std::size_t BLOCK_BYTES = 32;
// After a block that clamps, the bytes that follow are decoded by the scalar
// decoder straight away, this many at first and twice as many after each
// further block that clamps: sound at full scale clamps in most blocks, and
// each such block is decoded twice.
constexpr std::size_t SCALAR_RUN_FIRST = 1024;
constexpr std::size_t SCALAR_RUN_MOST = 16384;

// The functions of the step index, one per code byte (its two codes
// composed), in 32 lanes.
struct IndexMaps {
    __m256i shift;
    __m256i low;
    __m256i high;
};

// later o earlier, lane by lane.
__attribute__((target("avx2"))) inline IndexMaps compose(const IndexMaps& later,
                                                         const IndexMaps& earlier) {
    return {_mm256_adds_epi8(earlier.shift, later.shift),
            _mm256_min_epi8(_mm256_max_epi8(_mm256_adds_epi8(earlier.low, later.shift), later.low),
                            later.high),
            _mm256_min_epi8(_mm256_max_epi8(_mm256_adds_epi8(earlier.high, later.shift), later.low),
                            later.high)};
}

// Lane i becomes the composition of the functions of lanes 0 .. i of its
// 128-bit half; lanes shifted in are the identity (shift 0, low 0, high 88).
template <int K>
__attribute__((target("avx2"))) inline IndexMaps scanStep(const IndexMaps& maps, __m256i top) {
    const IndexMaps earlier{_mm256_slli_si256(maps.shift, K), _mm256_slli_si256(maps.low, K),
                            _mm256_alignr_epi8(maps.high, top, 16 - K)};
    return compose(maps, earlier);
}

__attribute__((target("avx2"))) inline IndexMaps prefixMaps(IndexMaps maps, __m256i top) {
    maps = scanStep<1>(maps, top);
    maps = scanStep<2>(maps, top);
    maps = scanStep<4>(maps, top);
    maps = scanStep<8>(maps, top);
    // The upper half comes after the whole lower half: compose it with the
    // lower half's last lane, broadcast, and the lower half with the identity.
    const __m256i lane15 = _mm256_set1_epi8(15);
    const __m256i zero = _mm256_setzero_si256();
    const IndexMaps lowerHalf{
        _mm256_shuffle_epi8(_mm256_permute2x128_si256(maps.shift, zero, 0x02), lane15),
        _mm256_shuffle_epi8(_mm256_permute2x128_si256(maps.low, zero, 0x02), lane15),
        _mm256_shuffle_epi8(_mm256_permute2x128_si256(maps.high, top, 0x02), lane15)};
    return compose(maps, lowerHalf);
}

// Prefix sum of 8 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i prefixSum(__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i lowerTotal = _mm256_shuffle_epi32(_mm256_permute2x128_si256(v, v, 0x08), 0xFF);
    return _mm256_add_epi32(v, lowerTotal);
}

__attribute__((target("avx2"))) inline __m256i broadcastLast(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7));
}

// Per 4-bit code, as a byte shuffle looks it up (the 16 codes in each 128-bit
// lane): the index change a = IndexTable[code & 7], and for a byte's high
// code the bounds of the byte's composed function,
// clamp(x + a, max(0, a_high), STEP_INDEX_MAX + min(0, a_high)).
struct IndexVectors {
    std::array<std::int8_t, 32> shifts{}, lows{}, highs{};
};

constexpr IndexVectors makeIndexVectors() {
    IndexVectors v;
    for (std::size_t i = 0; i < 32; ++i) {
        const int a = IndexTable[i & 7];
        v.shifts[i] = static_cast<std::int8_t>(a);
        v.lows[i] = static_cast<std::int8_t>(std::max(0, a));
        v.highs[i] = static_cast<std::int8_t>(STEP_INDEX_MAX + std::min(0, a));
    }
    return v;
}

inline constexpr IndexVectors INDEX_VECTORS = makeIndexVectors();

__attribute__((target("avx2"))) inline __m256i loadIndexVector(
    const std::array<std::int8_t, 32>& bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

// The running sums of the changes of the codes of 4 bytes, from `carry`:
// the decoding table's entry of a byte, at the row of the step index before
// its low code, holds the changes of both its codes side by side, so one
// 64-bit load gives both.
__attribute__((target("avx2"))) inline __m256i sumsOf4Bytes(__m128i entries16, __m256i carry) {
    const __m256i diffs =
        _mm256_i32gather_epi64(reinterpret_cast<const long long*>(DECODE_TABLES.diffs.data()),
                               _mm_cvtepu16_epi32(entries16), 8);
    return _mm256_add_epi32(prefixSum(diffs), carry);
}

// 8 samples of biased sums as PCM: packus keeps 0 .. 65535 as it is, and
// the sign flip takes the bias off.
__attribute__((target("avx2"))) inline void store16Samples(std::uint8_t* pcm, __m256i a,
                                                           __m256i b) {
    // packus interleaves the 128-bit halves; the permutation puts them back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm),
                        _mm256_xor_si256(packed, _mm256_set1_epi16(static_cast<short>(0x8000))));
}

}  // namespace

__attribute__((target("avx2"))) void decodeToPcmAvx2(const std::uint8_t* codes,
                                                     std::size_t compSize, AdpcmState& state,
                                                     std::uint8_t* pcm) {
    constexpr std::int32_t BIAS = 32768;
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i shifts = loadIndexVector(INDEX_VECTORS.shifts);
    const __m256i lows = loadIndexVector(INDEX_VECTORS.lows);
    const __m256i highs = loadIndexVector(INDEX_VECTORS.highs);
    const __m256i top = _mm256_set1_epi8(STEP_INDEX_MAX);
    const __m256i outside = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));

    std::int32_t stepIndex = state.stepIndex;
    // The predictor is carried with BIAS added, so that a sum outside the
    // sample range has a bit set above bit 15.
    std::int32_t predictor = state.predictor + BIAS;
    std::size_t scalarRun = SCALAR_RUN_FIRST;
    std::size_t i = 0;
    while (i + BLOCK_BYTES <= compSize) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i));
        const __m256i lowCodes = _mm256_and_si256(bytes, nibble);
        const __m256i highCodes = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
        const IndexMaps maps = prefixMaps({_mm256_add_epi8(_mm256_shuffle_epi8(shifts, lowCodes),
                                                           _mm256_shuffle_epi8(shifts, highCodes)),
                                           _mm256_shuffle_epi8(lows, highCodes),
                                           _mm256_shuffle_epi8(highs, highCodes)},
                                          top);
        const __m256i start = _mm256_set1_epi8(static_cast<char>(stepIndex));
        const __m256i after =
            _mm256_min_epi8(_mm256_max_epi8(_mm256_adds_epi8(start, maps.shift), maps.low),
                            maps.high);
        // The index each byte is decoded at: the one after the byte before.
        const __m256i before =
            _mm256_alignr_epi8(after, _mm256_permute2x128_si256(after, start, 0x02), 15);

        // Entry numbers row * 256 + byte in 16-bit lanes: bytes 0-7 and 16-23,
        // then 8-15 and 24-31.
        const __m256i entriesA = _mm256_unpacklo_epi8(bytes, before);
        const __m256i entriesB = _mm256_unpackhi_epi8(bytes, before);
        const __m128i e0 = _mm256_castsi256_si128(entriesA);
        const __m128i e1 = _mm256_castsi256_si128(entriesB);
        const __m128i e2 = _mm256_extracti128_si256(entriesA, 1);
        const __m128i e3 = _mm256_extracti128_si256(entriesB, 1);
        const __m256i s0 = sumsOf4Bytes(e0, _mm256_set1_epi32(predictor));
        const __m256i s1 = sumsOf4Bytes(_mm_srli_si128(e0, 8), broadcastLast(s0));
        const __m256i s2 = sumsOf4Bytes(e1, broadcastLast(s1));
        const __m256i s3 = sumsOf4Bytes(_mm_srli_si128(e1, 8), broadcastLast(s2));
        const __m256i s4 = sumsOf4Bytes(e2, broadcastLast(s3));
        const __m256i s5 = sumsOf4Bytes(_mm_srli_si128(e2, 8), broadcastLast(s4));
        const __m256i s6 = sumsOf4Bytes(e3, broadcastLast(s5));
        const __m256i s7 = sumsOf4Bytes(_mm_srli_si128(e3, 8), broadcastLast(s6));

        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s2, s3)),
                            _mm256_or_si256(_mm256_or_si256(s4, s5), _mm256_or_si256(s6, s7)));
        if (!_mm256_testz_si256(any, outside)) {
            const std::size_t count = std::min(compSize - i, BLOCK_BYTES + scalarRun);
            AdpcmState exact{static_cast<std::int16_t>(stepIndex), predictor - BIAS};
            decodeToPcmScalar(codes + i, count, exact, pcm + 4 * i);
            stepIndex = exact.stepIndex;
            predictor = exact.predictor + BIAS;
            scalarRun = std::min(2 * scalarRun, SCALAR_RUN_MOST);
            i += count;
            continue;
        }
        store16Samples(pcm + 4 * i, s0, s1);
        store16Samples(pcm + 4 * i + 32, s2, s3);
        store16Samples(pcm + 4 * i + 64, s4, s5);
        store16Samples(pcm + 4 * i + 96, s6, s7);
        stepIndex = _mm256_extract_epi8(after, 31);
        predictor = _mm256_extract_epi32(s7, 7);
        scalarRun = SCALAR_RUN_FIRST;
        i += BLOCK_BYTES;
    }
    state = {static_cast<std::int16_t>(stepIndex), predictor - BIAS};
    if (i < compSize) decodeToPcmScalar(codes + i, compSize - i, state, pcm + 4 * i);
}

}  // namespace aud

#endif
