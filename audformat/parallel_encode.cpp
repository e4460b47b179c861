#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "encode_kernel.hpp"
#include "parallel_offsets.hpp"
#include "worker_pool.hpp"

namespace aud {

namespace {

// The samples encoded in front of a segment to guess its start state when
// the sound is not on the encoder's grid: about what two encoders started
// apart on speech take to meet (docs/performance.md).
constexpr std::size_t WARM_UP_SAMPLES = 4096;
// Sound that was decoded from ADPCM is on the grid: each sample is a level
// the encoder can reach, so the state at a segment's start is one of the 89
// step indexes with the sample before as predictor. The step index is the
// one whose encoding reproduces the longest run of the next LATTICE_SAMPLES
// samples exactly, taken when the run is LATTICE_MIN_RUN or longer; on other
// sound most step indexes miss the first sample.
constexpr std::size_t LATTICE_SAMPLES = 64;
constexpr std::size_t LATTICE_MIN_RUN = 16;
// More segments than threads, so that a thread that the system holds back
// delays a small share of the run.
constexpr std::size_t SEGMENTS_PER_THREAD = 4;
// Automatic segments are no shorter than this, so that a segment's guess
// and its repair stay small beside its encoding.
constexpr std::size_t MIN_AUTO_SEGMENT = 32768;
// Segments in a row that the walk encoded again from the true state without
// meeting their first encoding before the run is finished on one thread: on
// sound where two encoders started apart do not meet, rounds would encode
// the segments whole again, one round for every segment. On speech a segment
// now and then does not meet, but the next one does; on a full-scale
// square or the Nyquist alternation the first two do not.
constexpr int MISSES_BEFORE_SERIAL = 2;
// After a call that turned serial, the next ones are encoded serially from
// the start, on one thread while the caller goes on, since such sound mostly
// goes on so; every few calls one tries the threads again. A call that turns
// serial costs more than one serial from the start: its first segments, and
// the codes the other threads wrote meanwhile, which the serial thread must
// take from their caches to write them again.
constexpr unsigned SERIAL_CALLS_AFTER_TURNING_SERIAL = 3;
// On some sound two encoders do meet, but only after far more samples than
// a short guess encodes, often more than a segment holds: noise that stays
// clear of the rails, whose sums the clamp never cuts back
// (docs/performance.md has the figures). Its segments miss as those of
// sound that never meets do, but in the serial finish of such a call some
// of the segments encoded from a guess meet their true encoding within
// their length: at least one in SLOW_MEETING_SHARE. The next calls then cut
// the run into one segment per thread and guess each start by encoding the
// LONG_WARM_UP_SAMPLES before it. They go back to short guesses once one in
// SLOW_MEETING_SHARE of the short guesses (of GUESSES_TO_TELL or more)
// equals its long one (most do on speech, few on such noise), and to the
// serial calls when no segment met in a serial finish.
constexpr std::size_t LONG_WARM_UP_SAMPLES = 131072;
constexpr std::size_t SLOW_MEETING_SHARE = 4;
// The long guesses counted, over as many calls as it takes, before the short
// ones are weighed against them: a call on few threads makes only a few.
constexpr std::size_t GUESSES_TO_TELL = 16;

// Where each segment's first encoding stands.
enum SegmentStage : int {
    UNCLAIMED,  // no thread has it yet
    RUNNING,    // a thread encodes it from its guess
    DONE,       // encoded from its guess: its codes and states are those of that start
    LEFT,       // given up or never begun: its codes are to be written again
};

// How an encoding of a segment ended: it caught up with the recorded
// encoding (met its state, or kept one of its pieces at an offset), it
// encoded the segment to its end without once doing so, or it stopped
// because the run turned serial.
enum class Ended { Met, Whole, Stopped };

}  // namespace

struct ParallelEncoder::Work {
    std::unique_ptr<WorkerPool> pool;
    std::size_t maxSamples = 0;
    std::size_t blockSize = 0;
    std::size_t fixedSegment = 0;
    std::vector<AdpcmState> ownBlockStates;
    std::vector<Offsets> blockOffsets;  // of the piece that ends at each block end
    std::vector<Offsets> tailOffsets;  // of each segment's last piece, where it ends within a block
    std::vector<AdpcmState> usedStart;  // the start each segment's recorded codes came from
    std::vector<AdpcmState> nextStart;  // the start a round encodes a segment from
    std::vector<AdpcmState> end;        // each segment's recorded end state
    std::vector<std::size_t> redo;      // the segments of a round
    std::unique_ptr<std::atomic<int>[]> status;  // a SegmentStage per segment

    // The run of the current call.
    const std::int16_t* samples = nullptr;
    std::size_t n = 0;
    std::uint8_t* codes = nullptr;
    AdpcmState* blockStates = nullptr;
    AdpcmState start;
    std::size_t segment = 0;
    std::size_t segments = 0;
    std::atomic<std::size_t> samplesIn{0};  // samples[0 .. samplesIn - 1] are in place
    std::atomic<bool> abandoned{false};
    std::atomic<bool> serial{false};  // the run is being finished on one thread
    // The segments before the frontier are final. One thread at a time, the
    // walker, moves it on; misses counts the last segments in a row that it
    // found not meeting.
    std::atomic<bool> walking{false};
    std::atomic<std::size_t> frontier{1};
    int misses = 0;
    unsigned serialCallsLeft = 0;  // calls still to be encoded serially from the start
    // Sound on which two encoders meet late: long guesses from the next call
    // on, and in this call.
    bool slowToMeet = false;
    bool longGuesses = false;
    std::atomic<std::size_t> shortGuessesAgreeing{0};
    std::atomic<std::size_t> longGuessesMade{0};
    // The same, over the calls with long guesses since the last count.
    std::size_t shortAgreedSoFar = 0;
    std::size_t longMadeSoFar = 0;
    // Of the segments encoded from a guess that the serial finish encoded
    // again, those that met their guessed encoding.
    std::size_t guessedInSerial = 0;
    std::size_t metInSerial = 0;

    std::size_t segmentBegin(std::size_t s) const { return std::min(n, s * segment); }

    // False once the call is abandoned before the samples up to count came.
    bool waitForSamples(std::size_t count) {
        for (Backoff backoff; samplesIn.load(std::memory_order_acquire) < count;) {
            if (abandoned.load(std::memory_order_relaxed)) return false;
            backoff.pause();
        }
        return true;
    }

    // Encodes segment s from `from`, piece by piece: a piece runs from the
    // segment's start or a block end to the next block end or the segment's
    // end, and its end state, codes and kept offsets are recorded. With
    // repair, the recorded pieces are those of an encoding from usedStart[s]:
    // the encoding stops where its state meets the recorded one, and a piece
    // whose start differs from the recorded one by an offset it keeps (the
    // same step index, the predictor off by e) keeps its codes, its end state
    // moved by e, without being encoded. With record, the kept offsets of the
    // pieces encoded are gathered (for a later repair of an encoding that is
    // not yet final; else they are left unknown). With stoppable, it stops
    // at the first block end after the run turns serial.
    Ended encodeSegment(std::size_t s, AdpcmState from, bool repair, bool record, bool stoppable) {
        const std::size_t b = segmentBegin(s + 1);
        AdpcmState state = from;
        AdpcmState recorded = usedStart[s];
        usedStart[s] = from;
        bool caught = false;
        for (std::size_t p = segmentBegin(s); p < b;) {
            const std::size_t q = std::min(b, (p / blockSize + 1) * blockSize);
            const bool blockEnd = q % blockSize == 0 || q == n;
            AdpcmState& pieceEnd = blockEnd ? blockStates[(q - 1) / blockSize] : end[s];
            Offsets& offsets = blockEnd ? blockOffsets[(q - 1) / blockSize] : tailOffsets[s];
            if (repair) {
                if (state == recorded) return Ended::Met;
                const AdpcmState next = pieceEnd;
                const std::int32_t e = state.predictor - recorded.predictor;
                const bool keep = state.stepIndex == recorded.stepIndex && offsets.keep(e);
                recorded = next;
                if (keep) {
                    state = {next.stepIndex, next.predictor + e};
                    pieceEnd = state;
                    offsets = {offsets.lo - e, offsets.hi - e};
                    caught = true;
                    p = q;
                    continue;
                }
            }
            if (record) {
                offsets = encodeKeepingOffsets(samples + p, q - p, state, codes + p / 2);
            } else {
                encodeUnchecked(samples + p, q - p, state, codes + p / 2);
                offsets = {};
            }
            if (repair && state == recorded) return Ended::Met;
            pieceEnd = state;
            if (blockEnd && stoppable && serial.load(std::memory_order_relaxed))
                return Ended::Stopped;
            p = q;
        }
        end[s] = state;
        return caught ? Ended::Met : Ended::Whole;
    }

    // A guess of segment s's start state: on sound decoded from ADPCM, the
    // step index that reproduces the next samples from the sample before;
    // else the state that encoding the samples in front of the segment from
    // step index 0 leads to.
    struct Guess {
        AdpcmState state;
        bool onGrid;  // from the sound's grid: the serial encoder may run at an offset from it
    };
    Guess guessStart(std::size_t s) {
        const std::size_t begin = segmentBegin(s);
        const std::int16_t before = samples[begin - 1];
        const std::size_t ahead = std::min(LATTICE_SAMPLES, segmentBegin(s + 1) - begin);
        std::size_t bestRun = 0;
        std::int16_t bestIndex = 0;
        for (std::int16_t index = 0; index <= STEP_INDEX_MAX; ++index) {
            AdpcmState trial{index, before};
            std::size_t run = 0;
            for (; run < ahead; ++run) {
                encodeSample(trial, samples[begin + run]);
                if (trial.predictor != samples[begin + run]) break;
            }
            if (run > bestRun) {
                bestRun = run;
                bestIndex = index;
            }
        }
        if (bestRun >= std::min(LATTICE_MIN_RUN, ahead)) {
            // Digital silence (or any level held) is reproduced from step
            // index 0 by every encoder that reaches it, at an offset or not:
            // the guess is then right, and there is no offset to keep.
            const bool held = std::all_of(samples + begin, samples + begin + bestRun,
                                          [before](std::int16_t x) { return x == before; });
            return {{bestIndex, before}, !held};
        }

        const auto warmUp = [this, begin](std::size_t length) {
            const std::size_t warm = std::min(length, begin);
            AdpcmState state{0, samples[begin - warm]};
            std::uint8_t scratch[512];
            for (std::size_t p = begin - warm; p < begin; p += 1024) {
                const std::size_t count = std::min<std::size_t>(1024, begin - p);
                encodeUnchecked(samples + p, count, state, scratch);
            }
            return state;
        };
        const AdpcmState shortGuess = warmUp(std::min(WARM_UP_SAMPLES, segment));
        if (!longGuesses) return {shortGuess, false};
        const AdpcmState state = warmUp(LONG_WARM_UP_SAMPLES);
        longGuessesMade.fetch_add(1, std::memory_order_relaxed);
        if (state == shortGuess) shortGuessesAgreeing.fetch_add(1, std::memory_order_relaxed);
        return {state, false};
    }

    // The first encoding of segment s, from the true start for the first and
    // from a guess for the others.
    void firstPass(std::size_t s) {
        int unclaimed = UNCLAIMED;
        if (!status[s].compare_exchange_strong(unclaimed, RUNNING))
            return;  // the serial finish has it
        if (serial.load() || !waitForSamples(segmentBegin(s + 1))) {
            status[s].store(LEFT, std::memory_order_release);
            return;
        }
        // The offsets are gathered where the walk will want them: on sound
        // from the grid, which an edit or a cut puts the serial encoder off
        // by an offset that it then keeps. Elsewhere they would slow the
        // encoding (docs/performance.md) and seldom spare a piece.
        const Guess guess = s == 0 ? Guess{start, false} : guessStart(s);
        const bool whole =
            encodeSegment(s, guess.state, false, guess.onGrid, s != 0) == Ended::Whole;
        status[s].store(whole ? DONE : LEFT, std::memory_order_release);
        if (whole) walkFrontier();
    }

    // Moves the frontier over the segments after it, in order, making each
    // final: one that no thread has begun is encoded from its predecessor's
    // true end; one whose first encoding is done is encoded again from that
    // end until it meets the first encoding. It is the work of the rounds,
    // done while the other threads still encode their segments, and every
    // step is final. A thread that finds another walking leaves it the walk;
    // the walker looks again after it stops, so that a segment done
    // meanwhile is not left behind.
    void walkFrontier() {
        for (;;) {
            bool idle = false;
            if (!walking.compare_exchange_strong(idle, true, std::memory_order_acquire)) return;
            std::size_t f = frontier.load(std::memory_order_relaxed);
            for (; f < segments && !serial.load(std::memory_order_relaxed); ++f) {
                if (status[f - 1].load(std::memory_order_acquire) != DONE) break;
                int unclaimed = UNCLAIMED;
                if (status[f].compare_exchange_strong(unclaimed, RUNNING)) {
                    if (!waitForSamples(segmentBegin(f + 1))) {
                        status[f].store(LEFT, std::memory_order_release);
                        break;
                    }
                    encodeSegment(f, end[f - 1], false, false, false);
                    status[f].store(DONE, std::memory_order_release);
                } else {
                    if (status[f].load(std::memory_order_acquire) != DONE) break;
                    if (usedStart[f] == end[f - 1]) {
                        misses = 0;
                    } else {
                        const bool met =
                            encodeSegment(f, end[f - 1], true, false, false) == Ended::Met;
                        misses = met ? 0 : misses + 1;
                        if (misses >= MISSES_BEFORE_SERIAL) {
                            serial.store(true);
                            finishSerially(f + 1);
                            f = segments;
                            break;
                        }
                    }
                }
            }
            frontier.store(f, std::memory_order_relaxed);
            walking.store(false, std::memory_order_release);
            if (f >= segments || !walkable(f)) return;
        }
    }

    // Whether the walk can go on at segment f: the one before it is done,
    // and it is done or not begun.
    bool walkable(std::size_t f) const {
        const int at = status[f].load(std::memory_order_acquire);
        return status[f - 1].load(std::memory_order_acquire) == DONE &&
               (at == DONE || at == UNCLAIMED);
    }

    // Encodes the segments from on (from the first: the whole call) on this
    // thread, from the true state; the other threads stop at their next block
    // end and take no more segments.
    void finishSerially(std::size_t from) {
        for (std::size_t s = from; s < segments; ++s) {
            int unclaimed = UNCLAIMED;
            if (!status[s].compare_exchange_strong(unclaimed, LEFT)) {
                for (Backoff backoff; status[s].load(std::memory_order_acquire) == RUNNING;)
                    backoff.pause();
            }
            if (!waitForSamples(segmentBegin(s + 1))) return;
            const bool done = status[s].load(std::memory_order_acquire) == DONE;
            const bool met =
                encodeSegment(s, s == 0 ? start : end[s - 1], done, false, false) == Ended::Met;
            if (done && s != 0) {
                ++guessedInSerial;
                metInSerial += met ? 1 : 0;
            }
        }
    }

    // Each round encodes again every segment whose start differs from the end
    // its predecessor now has. The first segment started right, so after
    // round r at least the first r + 1 segments are final.
    void repairRounds() {
        for (;;) {
            std::size_t count = 0;
            for (std::size_t s = 1; s < segments; ++s) {
                if (usedStart[s] == end[s - 1]) continue;
                nextStart[s] = end[s - 1];
                redo[count++] = s;
            }
            if (count == 0) return;
            auto repair = [this](std::size_t i) {
                const std::size_t s = redo[i];
                encodeSegment(s, nextStart[s], true, true, false);
            };
            pool->forEach(count, repair);
        }
    }
};

ParallelEncoder::ParallelEncoder() = default;
ParallelEncoder::~ParallelEncoder() = default;

std::unique_ptr<ParallelEncoder> ParallelEncoder::create(
    std::size_t maxSamples, std::size_t blockSize, const ParallelEncoderConfig& config) noexcept {
    if (blockSize < 2 || blockSize % 2 != 0 || config.segmentSamples % 2 != 0 || config.threads < 2)
        return nullptr;
    std::unique_ptr<ParallelEncoder> encoder(new (std::nothrow) ParallelEncoder);
    if (!encoder) return nullptr;
    try {
        encoder->work_ = std::make_unique<Work>();
        Work& w = *encoder->work_;
        w.maxSamples = maxSamples;
        w.blockSize = blockSize;
        w.fixedSegment = config.segmentSamples;
        const std::size_t segments =
            config.segmentSamples != 0
                ? (maxSamples + config.segmentSamples - 1) / config.segmentSamples
                : SEGMENTS_PER_THREAD * config.threads;
        w.ownBlockStates.resize((maxSamples + blockSize - 1) / blockSize);
        w.blockOffsets.resize(w.ownBlockStates.size());
        w.tailOffsets.resize(segments + 1);
        w.usedStart.resize(segments + 1);
        w.nextStart.resize(segments + 1);
        w.end.resize(segments + 1);
        w.redo.resize(segments + 1);
        w.status = std::make_unique<std::atomic<int>[]>(segments + 1);
        w.pool = WorkerPool::start(config.threads);
    } catch (...) {
        return nullptr;
    }
    if (!encoder->work_->pool) return nullptr;
    return encoder;
}

unsigned ParallelEncoder::threads() const { return work_->pool->threads(); }

Status ParallelEncoder::encode(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                               std::uint8_t* codes, AdpcmState* blockStates) {
    if (const Status s = begin(samples, n, state, codes, blockStates); s != Status::Ok) return s;
    arrived(n);
    finish(state);
    return Status::Ok;
}

Status ParallelEncoder::begin(const std::int16_t* samples, std::size_t n, const AdpcmState& state,
                              std::uint8_t* codes, AdpcmState* blockStates) {
    Work& w = *work_;
    if (n > w.maxSamples) return Status::InvalidArgument;
    w.samples = samples;
    w.n = n;
    w.codes = codes;
    w.blockStates = blockStates != nullptr ? blockStates : w.ownBlockStates.data();
    w.start = state;
    if (w.fixedSegment != 0) {
        w.segment = w.fixedSegment;
    } else {
        const std::size_t threads = w.pool->threads();
        const std::size_t segments =
            std::clamp<std::size_t>(n / MIN_AUTO_SEGMENT, 1,
                                    (w.slowToMeet ? 1 : SEGMENTS_PER_THREAD) * threads);
        w.segment = ((n + segments - 1) / segments + 1) & ~std::size_t{1};
    }
    w.segments = n == 0 ? 0 : (n + w.segment - 1) / w.segment;
    for (std::size_t s = 0; s < w.segments; ++s)
        w.status[s].store(UNCLAIMED, std::memory_order_relaxed);
    w.samplesIn.store(0, std::memory_order_relaxed);
    w.abandoned.store(false, std::memory_order_relaxed);
    w.serial.store(false, std::memory_order_relaxed);
    w.frontier.store(1, std::memory_order_relaxed);
    w.misses = 0;
    w.longGuesses = w.slowToMeet;
    w.shortGuessesAgreeing.store(0, std::memory_order_relaxed);
    w.longGuessesMade.store(0, std::memory_order_relaxed);
    w.guessedInSerial = 0;
    w.metInSerial = 0;
    if (w.serialCallsLeft > 0 && w.segments > 1) {
        --w.serialCallsLeft;
        w.serial.store(true, std::memory_order_relaxed);
        w.pool->begin(
            1, [](void* c, std::size_t) { static_cast<Work*>(c)->finishSerially(0); }, &w);
    } else {
        w.pool->begin(
            w.segments, [](void* c, std::size_t s) { static_cast<Work*>(c)->firstPass(s); }, &w);
    }
    return Status::Ok;
}

void ParallelEncoder::arrived(std::size_t count) {
    work_->samplesIn.store(count, std::memory_order_release);
}

void ParallelEncoder::finish(AdpcmState& state) {
    Work& w = *work_;
    w.pool->finish();
    if (w.segments == 0) return;
    if (!w.serial.load()) {
        w.repairRounds();
        const std::size_t made = w.longGuessesMade.load(std::memory_order_relaxed);
        if (w.longGuesses) {
            w.shortAgreedSoFar += w.shortGuessesAgreeing.load(std::memory_order_relaxed);
            w.longMadeSoFar += made;
            if (w.longMadeSoFar >= GUESSES_TO_TELL) {
                if (SLOW_MEETING_SHARE * w.shortAgreedSoFar >= w.longMadeSoFar)
                    w.slowToMeet = false;
                w.shortAgreedSoFar = 0;
                w.longMadeSoFar = 0;
            }
        }
    } else if (w.misses >= MISSES_BEFORE_SERIAL) {
        if (w.metInSerial > 0 && SLOW_MEETING_SHARE * w.metInSerial >= w.guessedInSerial) {
            if (!w.slowToMeet) {
                w.shortAgreedSoFar = 0;
                w.longMadeSoFar = 0;
            }
            w.slowToMeet = true;
        } else if (!w.longGuesses || w.guessedInSerial >= SLOW_MEETING_SHARE) {
            // (Long guesses stay when too few segments were left to tell.)
            w.slowToMeet = false;
            w.serialCallsLeft = SERIAL_CALLS_AFTER_TURNING_SERIAL;
        }
    }
    state = w.end[w.segments - 1];
}

void ParallelEncoder::abandon() noexcept {
    work_->abandoned.store(true);
    work_->pool->finish();
}

}  // namespace aud
