#pragma once
// Encoding of long runs on several threads, with results equal byte for
// byte, and state for state, to the serial encodeBlock. An encoder is made
// once per run for the longest run it will be given, with the number of
// threads the caller chooses; it holds its threads and all its working memory
// from then on, so a call starts no thread and allocates nothing. Making one
// can fail (no threads on this platform, a thread or memory limit): create
// then returns nullptr, and the caller encodes serially, with the same result.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audformat/adpcm_state.hpp"

namespace aud {

struct ParallelEncoderConfig {
    unsigned threads = 2;            // at least 2, the calling thread included
    std::size_t segmentSamples = 0;  // even; 0: a few segments per thread
};

// The encoder cuts a run into segments and encodes each from a guessed state,
// recording the state at every block end. On sound decoded from ADPCM the
// guess is read off the sound (the step index that reproduces the next
// samples from the sample before); on other sound it is the state reached by
// encoding the samples just before the segment. As segments are done, one
// thread at a time walks them in order, encoding each again from its
// predecessor's true end until its state meets the recorded one, whose rest
// is then kept; a block whose true start differs from the recorded one by a
// predictor offset that keeps every one of its codes is kept too, its states
// moved by the offset, as on decoded sound after a cut or an edit. What the
// walk has not reached when all are done is repaired in rounds on all
// threads. The cost grows with how long two encoders started apart take to
// meet. On some sound they never meet (a full-scale square, the alternation
// of the two rails): two segments in a row that the walk finds not meeting
// before their end turn the run serial, the walker finishing it alone while
// the others stop, and the next three calls are then encoded serially from
// their start on one thread, so that such sound costs about what the serial
// encoder costs.
class ParallelEncoder {
public:
    // blockSize: even, at least 2; maxSamples: the longest run of encode.
    // nullptr for a blockSize, segment or thread count out of range, or when
    // the threads or the memory cannot be had.
    static std::unique_ptr<ParallelEncoder> create(std::size_t maxSamples, std::size_t blockSize,
                                                   const ParallelEncoderConfig& config) noexcept;
    ~ParallelEncoder();
    ParallelEncoder(const ParallelEncoder&) = delete;
    ParallelEncoder& operator=(const ParallelEncoder&) = delete;

    unsigned threads() const;

    // Encodes samples[0 .. n - 1] as blocks of blockSize samples, the last one
    // possibly shorter, exactly as encodeBlock called block by block from
    // state: (n + 1) / 2 code bytes into codes, the state after block j into
    // blockStates[j] when blockStates is not null (room for
    // (n + blockSize - 1) / blockSize states), the final state into state.
    // InvalidArgument, with nothing done, when n is more than maxSamples.
    Status encode(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                  std::uint8_t* codes, AdpcmState* blockStates = nullptr);

    // The same, with the samples arriving while the threads encode, so that
    // the caller can read them meanwhile: begin returns at once (InvalidArgument,
    // with nothing started, when n is more than maxSamples); the caller reports
    // each stretch in place with arrived(count), count the samples from
    // samples[0] on that are there, and finish encodes along once all n have
    // arrived. Where they will not all come, abandon waits for the threads and
    // leaves codes and state undefined. Between begin and finish or abandon,
    // the caller touches no sample before count, no code and no state.
    Status begin(const std::int16_t* samples, std::size_t n, const AdpcmState& state,
                 std::uint8_t* codes, AdpcmState* blockStates = nullptr);
    void arrived(std::size_t count);
    void finish(AdpcmState& state);
    void abandon() noexcept;

private:
    struct Work;
    ParallelEncoder();
    std::unique_ptr<Work> work_;
};

}  // namespace aud
