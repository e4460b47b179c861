#include <algorithm>
#include <new>
#include <vector>

#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "worker_pool.hpp"

namespace aud {

namespace {

// The samples encoded in front of a segment to guess its start state. Two
// encoders on the same speech meet after a median of 400 to 6,400 samples.
constexpr std::size_t WARM_UP_SAMPLES = 4096;
// More segments than threads, so that a thread that the system holds back
// delays a small share of the run.
constexpr std::size_t SEGMENTS_PER_THREAD = 4;
// Automatic segments are no shorter than this, so that a segment's guess
// and its repair stay small beside its encoding.
constexpr std::size_t MIN_AUTO_SEGMENT = 32768;

unsigned threadsFor(unsigned requested) {
    const unsigned threads = requested != 0 ? requested : usableCores();
    return std::min(threads, MAX_CODING_THREADS);
}

}  // namespace

struct ParallelEncoder::Work {
    std::unique_ptr<WorkerPool> pool;
    std::size_t maxSamples = 0;
    std::size_t blockSize = 0;
    std::size_t fixedSegment = 0;
    std::vector<AdpcmState> ownBlockStates;
    std::vector<AdpcmState> usedStart;  // the start each segment's recorded codes came from
    std::vector<AdpcmState> nextStart;  // the start a round encodes a segment from
    std::vector<AdpcmState> end;        // each segment's recorded end state
    std::vector<std::size_t> redo;      // the segments of a round

    // The run of the current call.
    const std::int16_t* samples = nullptr;
    std::size_t n = 0;
    std::uint8_t* codes = nullptr;
    AdpcmState* blockStates = nullptr;
    std::size_t segment = 0;
    std::size_t segments = 0;

    std::size_t segmentBegin(std::size_t s) const { return std::min(n, s * segment); }

    // Encodes segment s from start, block end by block end, recording the
    // state at each. With untilMet, it stops at the first block end where the
    // state equals the one recorded there: from that point the recorded codes
    // and states are the ones this start gives.
    void encodeSegment(std::size_t s, AdpcmState start, bool untilMet) {
        const std::size_t b = segmentBegin(s + 1);
        AdpcmState state = start;
        for (std::size_t p = segmentBegin(s); p < b;) {
            const std::size_t q = std::min(b, (p / blockSize + 1) * blockSize);
            encodeBlock(samples + p, q - p, state, codes + p / 2);
            if (q % blockSize == 0 || q == n) {
                AdpcmState& recorded = blockStates[(q - 1) / blockSize];
                if (untilMet && recorded == state) return;
                recorded = state;
            }
            p = q;
        }
        end[s] = state;
    }

    AdpcmState guessStart(std::size_t s) const {
        const std::size_t begin = segmentBegin(s);
        const std::size_t warm = std::min({WARM_UP_SAMPLES, segment, begin});
        AdpcmState state{0, samples[begin - warm]};
        std::uint8_t scratch[512];
        for (std::size_t p = begin - warm; p < begin; p += 1024) {
            const std::size_t count = std::min<std::size_t>(1024, begin - p);
            encodeBlock(samples + p, count, state, scratch);
        }
        return state;
    }
};

ParallelEncoder::ParallelEncoder() = default;
ParallelEncoder::~ParallelEncoder() = default;

std::unique_ptr<ParallelEncoder> ParallelEncoder::create(std::size_t maxSamples,
                                                         std::size_t blockSize,
                                                         const ParallelEncoderConfig& config) noexcept {
    if (blockSize < 2 || blockSize % 2 != 0 || config.segmentSamples % 2 != 0) return nullptr;
    const unsigned threads = threadsFor(config.threads);
    if (threads < 2) return nullptr;
    std::unique_ptr<ParallelEncoder> encoder(new (std::nothrow) ParallelEncoder);
    if (!encoder) return nullptr;
    try {
        encoder->work_ = std::make_unique<Work>();
        Work& w = *encoder->work_;
        w.maxSamples = maxSamples;
        w.blockSize = blockSize;
        w.fixedSegment = config.segmentSamples;
        const std::size_t segments = config.segmentSamples != 0
                                         ? (maxSamples + config.segmentSamples - 1) / config.segmentSamples
                                         : SEGMENTS_PER_THREAD * threads;
        w.ownBlockStates.resize((maxSamples + blockSize - 1) / blockSize);
        w.usedStart.resize(segments + 1);
        w.nextStart.resize(segments + 1);
        w.end.resize(segments + 1);
        w.redo.resize(segments + 1);
        w.pool = WorkerPool::start(threads);
    } catch (...) {
        return nullptr;
    }
    if (!encoder->work_->pool) return nullptr;
    return encoder;
}

unsigned ParallelEncoder::threads() const { return work_->pool->threads(); }

void ParallelEncoder::encode(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                             std::uint8_t* codes, AdpcmState* blockStates) {
    Work& w = *work_;
    if (n == 0) return;
    w.samples = samples;
    w.n = n;
    w.codes = codes;
    w.blockStates = blockStates != nullptr ? blockStates : w.ownBlockStates.data();
    if (w.fixedSegment != 0) {
        w.segment = w.fixedSegment;
    } else {
        const std::size_t threads = w.pool->threads();
        const std::size_t segments = std::clamp<std::size_t>(n / MIN_AUTO_SEGMENT, 1, SEGMENTS_PER_THREAD * threads);
        w.segment = ((n + segments - 1) / segments + 1) & ~std::size_t{1};
    }
    w.segments = (n + w.segment - 1) / w.segment;

    const AdpcmState start = state;
    auto first = [&w, start](std::size_t s) {
        w.usedStart[s] = s == 0 ? start : w.guessStart(s);
        w.encodeSegment(s, w.usedStart[s], false);
    };
    w.pool->forEach(w.segments, first);

    // Each round encodes again every segment whose start differs from the end
    // its predecessor now has. The first segment started right, so after
    // round r at least the first r + 1 segments are final.
    for (;;) {
        std::size_t count = 0;
        for (std::size_t s = 1; s < w.segments; ++s) {
            if (w.usedStart[s] == w.end[s - 1]) continue;
            w.nextStart[s] = w.end[s - 1];
            w.redo[count++] = s;
        }
        if (count == 0) break;
        auto repair = [&w](std::size_t i) {
            const std::size_t s = w.redo[i];
            w.usedStart[s] = w.nextStart[s];
            w.encodeSegment(s, w.usedStart[s], true);
        };
        w.pool->forEach(count, repair);
    }
    state = w.end[w.segments - 1];
}

}  // namespace aud
