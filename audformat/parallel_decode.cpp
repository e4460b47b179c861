#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/byte_order.hpp"
#include "fast_tables.hpp"
#include "worker_pool.hpp"

namespace aud {

namespace {

constexpr std::size_t DEFAULT_PIECE_BYTES = 256;
// Sound that clamps in more than a quarter of the pieces (full-scale noise)
// is decoded faster serially; with automatic segments, the calls after such
// a one are decoded serially, and every so often one is tried in parallel
// again.
constexpr std::size_t SERIAL_CALLS_AFTER_CLAMPING = 7;
// Automatic segments are no shorter than this, so that the passes' start-up
// stays small beside the decoding.
// More segments than threads, so that a thread that the system holds back
// delays a small share of the run.
constexpr std::size_t SEGMENTS_PER_THREAD = 4;
constexpr std::size_t MIN_AUTO_SEGMENT = 16384;

// The two codes of a byte move the step index by this much before clamping.
constexpr std::array<std::int8_t, 256> makeByteShifts() {
    std::array<std::int8_t, 256> shifts{};
    for (unsigned byte = 0; byte < 256; ++byte)
        shifts[byte] = static_cast<std::int8_t>(IndexTable[byte & 7] + IndexTable[byte >> 4 & 7]);
    return shifts;
}
constexpr std::array<std::int8_t, 256> BYTE_SHIFTS = makeByteShifts();

// x -> clamp(x + shift, low, high): the step index after a stretch of codes
// as a function of the one it started from.
struct IndexMap {
    std::int32_t shift = 0;
    std::int32_t low = 0;
    std::int32_t high = STEP_INDEX_MAX;

    std::int32_t operator()(std::int32_t x) const { return std::clamp(x + shift, low, high); }
};

// low and high are the images of 0 and 88, each a chain through the decoding
// table. Once they meet the map is constant and one chain is enough.
IndexMap indexMapOf(const std::uint8_t* codes, std::size_t count) {
    const auto& nextRow = DECODE_TABLES.nextRow;
    std::size_t low = 0;
    std::size_t high = static_cast<std::size_t>(STEP_INDEX_MAX) * 256;
    std::int32_t shift = 0;
    std::size_t i = 0;
    bool met = false;
    while (i < count && !met) {
        const std::size_t stop = std::min(count, i + 64);
        for (; i < stop; ++i) {
            low = nextRow[low + codes[i]];
            high = nextRow[high + codes[i]];
            shift += BYTE_SHIFTS[codes[i]];
        }
        met = low == high;
    }
    for (; i < count; ++i) low = nextRow[low + codes[i]];
    if (met) high = low;
    return {shift, static_cast<std::int32_t>(low / 256), static_cast<std::int32_t>(high / 256)};
}

// Where a pass writes its samples: as values or as little-endian PCM.
struct SampleOutput {
    std::int16_t* samples;
    void pair(std::size_t byte, std::int32_t a, std::int32_t b) const {
        samples[2 * byte] = static_cast<std::int16_t>(a);
        samples[2 * byte + 1] = static_cast<std::int16_t>(b);
    }
    void exact(const std::uint8_t* codes, std::size_t begin, std::size_t count,
               AdpcmState& state) const {
        decodeChunk(codes + begin, count, state, samples + 2 * begin);
    }
    void add(std::size_t begin, std::size_t count, std::int32_t offset) const {
        const auto o = static_cast<std::uint16_t>(offset);
        for (std::size_t i = 2 * begin; i < 2 * (begin + count); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(samples[i]) + o);
    }
};

struct PcmOutput {
    std::uint8_t* pcm;
    void pair(std::size_t byte, std::int32_t a, std::int32_t b) const {
        store32(pcm + 4 * byte, static_cast<std::uint16_t>(a) |
                                    static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16);
    }
    void exact(const std::uint8_t* codes, std::size_t begin, std::size_t count,
               AdpcmState& state) const {
        decodeChunkToPcm(codes + begin, count, state, pcm + 4 * begin);
    }
    void add(std::size_t begin, std::size_t count, std::int32_t offset) const {
        const auto o = static_cast<std::uint16_t>(offset);
        for (std::size_t i = 2 * begin; i < 2 * (begin + count); ++i)
            store16(pcm + 2 * i, static_cast<std::uint16_t>(load16(pcm + 2 * i) + o));
    }
};

unsigned threadsFor(unsigned requested) {
    const unsigned threads = requested != 0 ? requested : usableCores();
    return std::min(threads, MAX_CODING_THREADS);
}

}  // namespace

struct ParallelDecoder::Work {
    struct Piece {
        std::int32_t low = 0;   // the lowest and highest sample, less the predictor at the start
        std::int32_t high = 0;
        std::int32_t end = 0;   // the predictor at the end, less the one at the start
        std::int32_t offset = 0;  // the true predictor at the start; 0 when decoded exactly
        std::int16_t stepIndex = 0;  // at the start
        bool exact = false;
    };

    std::unique_ptr<WorkerPool> pool;
    std::size_t maxBytes = 0;
    std::size_t fixedSegment = 0;
    std::size_t pieceBytes = DEFAULT_PIECE_BYTES;
    std::vector<IndexMap> maps;
    std::vector<std::int16_t> startIndex;  // the true step index at each segment's start
    std::vector<std::int16_t> endIndex;    // and at its end, from the second segment on
    std::vector<Piece> pieces;
    AdpcmState firstEnd;
    std::size_t serialCallsLeft = 0;

    const std::uint8_t* codes = nullptr;
    std::size_t n = 0;
    std::size_t segment = 0;
    std::size_t segments = 0;

    std::size_t segmentBegin(std::size_t s) const { return std::min(n, s * segment); }

    // Decodes segment s from its true step index with the predictor at 0 and
    // no clamping, piece by piece, noting each piece's reach.
    template <typename Output>
    void decodeUnclamped(std::size_t s, const Output& out) {
        const DecodeTables& t = DECODE_TABLES;
        std::size_t row = static_cast<std::size_t>(startIndex[s]) * 256;
        const std::size_t end = segmentBegin(s + 1);
        for (std::size_t begin = segmentBegin(s); begin < end; begin += pieceBytes) {
            Piece& piece = pieces[begin / pieceBytes];
            piece.stepIndex = static_cast<std::int16_t>(row / 256);
            piece.exact = false;
            std::int32_t raw = 0;
            std::int32_t low = 0;
            std::int32_t high = 0;
            const std::size_t stop = std::min(end, begin + pieceBytes);
            for (std::size_t i = begin; i < stop; ++i) {
                const std::size_t entry = row + codes[i];
                const std::int32_t first = raw + t.diffs[2 * entry];
                raw = first + t.diffs[2 * entry + 1];
                low = std::min(low, std::min(first, raw));
                high = std::max(high, std::max(first, raw));
                row = t.nextRow[entry];
                out.pair(i, first, raw);
            }
            piece.low = low;
            piece.high = high;
            piece.end = raw;
        }
        endIndex[s] = static_cast<std::int16_t>(row / 256);
    }

    template <typename Output>
    void run(const std::uint8_t* runCodes, std::size_t count, AdpcmState& state, const Output& out) {
        if (serialCallsLeft > 0) {
            --serialCallsLeft;
            out.exact(runCodes, 0, count, state);
            return;
        }
        codes = runCodes;
        n = count;
        if (fixedSegment != 0) {
            segment = fixedSegment;
        } else {
            const std::size_t threads = pool->threads();
            const std::size_t parts = std::clamp<std::size_t>(n / MIN_AUTO_SEGMENT, 1, SEGMENTS_PER_THREAD * threads);
            segment = (n + parts - 1) / parts;
            segment = (segment + pieceBytes - 1) / pieceBytes * pieceBytes;
        }
        segments = (n + segment - 1) / segment;

        auto mapPass = [this](std::size_t s) {
            maps[s] = indexMapOf(codes + segmentBegin(s), segmentBegin(s + 1) - segmentBegin(s));
        };
        pool->forEach(segments - 1, mapPass);
        startIndex[0] = state.stepIndex;
        for (std::size_t s = 1; s < segments; ++s)
            startIndex[s] = static_cast<std::int16_t>(maps[s - 1](startIndex[s - 1]));

        // The first segment starts from the true state and is decoded exactly.
        const AdpcmState start = state;
        auto decodePass = [this, &out, start](std::size_t s) {
            if (s == 0) {
                AdpcmState first = start;
                out.exact(codes, 0, segmentBegin(1), first);
                firstEnd = first;
            } else {
                decodeUnclamped(s, out);
            }
        };
        pool->forEach(segments, decodePass);

        std::int32_t predictor = firstEnd.predictor;
        std::size_t checked = 0;
        std::size_t clamped = 0;
        for (std::size_t begin = segmentBegin(1); begin < n; begin += pieceBytes) {
            Piece& piece = pieces[begin / pieceBytes];
            if (predictor + piece.low >= -32768 && predictor + piece.high <= 32767) {
                piece.offset = predictor;
                predictor += piece.end;
            } else {
                AdpcmState exact{piece.stepIndex, predictor};
                out.exact(codes, begin, std::min(n, begin + pieceBytes) - begin, exact);
                piece.exact = true;
                predictor = exact.predictor;
                ++clamped;
            }
            ++checked;
        }
        if (fixedSegment == 0 && clamped * 4 > checked) serialCallsLeft = SERIAL_CALLS_AFTER_CLAMPING;

        auto offsetPass = [this, &out](std::size_t s) {
            const std::size_t end = segmentBegin(s + 2);
            for (std::size_t begin = segmentBegin(s + 1); begin < end; begin += pieceBytes) {
                const Piece& piece = pieces[begin / pieceBytes];
                if (!piece.exact && piece.offset != 0)
                    out.add(begin, std::min(end, begin + pieceBytes) - begin, piece.offset);
            }
        };
        pool->forEach(segments - 1, offsetPass);
        state = {segments == 1 ? firstEnd.stepIndex : endIndex[segments - 1], predictor};
    }
};

ParallelDecoder::ParallelDecoder() = default;
ParallelDecoder::~ParallelDecoder() = default;

std::unique_ptr<ParallelDecoder> ParallelDecoder::create(std::size_t maxBytes,
                                                         const ParallelDecoderConfig& config) noexcept {
    const unsigned threads = threadsFor(config.threads);
    if (threads < 2) return nullptr;
    std::unique_ptr<ParallelDecoder> decoder(new (std::nothrow) ParallelDecoder);
    if (!decoder) return nullptr;
    try {
        decoder->work_ = std::make_unique<Work>();
        Work& w = *decoder->work_;
        w.maxBytes = maxBytes;
        if (config.pieceBytes != 0) w.pieceBytes = config.pieceBytes;
        if (config.segmentBytes != 0)
            w.fixedSegment = (config.segmentBytes + w.pieceBytes - 1) / w.pieceBytes * w.pieceBytes;
        const std::size_t segments =
            w.fixedSegment != 0 ? (maxBytes + w.fixedSegment - 1) / w.fixedSegment : SEGMENTS_PER_THREAD * threads;
        w.maps.resize(segments + 1);
        w.startIndex.resize(segments + 1);
        w.endIndex.resize(segments + 1);
        w.pieces.resize((maxBytes + w.pieceBytes - 1) / w.pieceBytes + 1);
        w.pool = WorkerPool::start(threads);
    } catch (...) {
        return nullptr;
    }
    if (!decoder->work_->pool) return nullptr;
    return decoder;
}

unsigned ParallelDecoder::threads() const { return work_->pool->threads(); }

void ParallelDecoder::decode(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                             std::int16_t* samples) {
    if (compSize != 0) work_->run(codes, compSize, state, SampleOutput{samples});
}

void ParallelDecoder::decodeToPcm(const std::uint8_t* codes, std::size_t compSize,
                                  AdpcmState& state, std::uint8_t* pcm) {
    if (compSize != 0) work_->run(codes, compSize, state, PcmOutput{pcm});
}

}  // namespace aud
