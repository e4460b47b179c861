// libFuzzer harness of the parallel encoder on the sound it finds hardest:
// sound decoded from ADPCM and then edited. The input is a few bytes that
// choose the encoder (threads, block, segment), a start state and the edits,
// then ADPCM codes, decoded from the initial state into the sound. The edits
// (cuts, stretches copied from elsewhere, changed samples, a gain change)
// are applied in turn, and the sound is encoded from the start state by the
// parallel encoder, in one run and in successive windows with the state
// carried on, and block by block by encodeBlock: codes, every block's state
// and the end state must be the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "support/fixtures.hpp"

namespace {

void require(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        std::fprintf(stderr, "encoder harness: %s (%s)\n", what, detail.c_str());
        std::abort();
    }
}

constexpr std::size_t MAX_SAMPLES = 1 << 16;
constexpr std::size_t HEADER_BYTES = 6;
constexpr std::size_t EDIT_BYTES = 5;

struct Config {
    unsigned threads;
    std::size_t block;
    std::size_t segment;  // 0: the encoder's own choice
};
// Segments that are not multiples of the block, so that their boundaries
// fall at every even offset within a block, and the library's own block of
// 1024 samples.
constexpr Config CONFIGS[] = {{2, 16, 34},     {3, 16, 34},     {4, 30, 70},   {2, 2, 6},
                              {5, 1024, 1000}, {3, 1024, 4098}, {4, 64, 258},  {2, 1024, 0},
                              {6, 16, 100},    {3, 1024, 2},    {2, 32, 4096}, {4, 8, 1002}};
constexpr std::size_t CONFIG_COUNT = sizeof CONFIGS / sizeof CONFIGS[0];

aud::ParallelEncoder& encoderFor(std::size_t which) {
    static std::unique_ptr<aud::ParallelEncoder> encoders[CONFIG_COUNT];
    if (!encoders[which]) {
        const Config& c = CONFIGS[which];
        encoders[which] =
            aud::ParallelEncoder::create(MAX_SAMPLES, c.block, {c.threads, c.segment});
        require(encoders[which] != nullptr, "no parallel encoder", std::to_string(which));
    }
    return *encoders[which];
}

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One edit of the sound, as a decoded sound is edited before it is encoded
// again: a cut, a stretch copied in from elsewhere (a splice), a few samples
// changed, or a gain on everything after a point.
void applyEdit(std::vector<std::int16_t>& sound, const std::uint8_t* edit) {
    if (sound.empty()) return;
    const std::size_t at = word(edit + 1) % sound.size();
    const std::size_t length = 1 + word(edit + 3) % 4096;
    switch (edit[0] % 4) {
        case 0: {
            const std::size_t to = std::min(sound.size(), at + length);
            sound.erase(sound.begin() + static_cast<std::ptrdiff_t>(at),
                        sound.begin() + static_cast<std::ptrdiff_t>(to));
            break;
        }
        case 1: {
            const std::size_t from = (at * 7 + length) % sound.size();
            const std::size_t count =
                std::min({length, sound.size() - from, MAX_SAMPLES - sound.size()});
            const std::vector<std::int16_t> copied(sound.begin() +
                                                       static_cast<std::ptrdiff_t>(from),
                                                   sound.begin() +
                                                       static_cast<std::ptrdiff_t>(from + count));
            sound.insert(sound.begin() + static_cast<std::ptrdiff_t>(at), copied.begin(),
                         copied.end());
            break;
        }
        case 2:
            for (std::size_t k = 0; k < 1 + edit[0] / 4 % 10; ++k) {
                auto& x = sound[(at + k * length) % sound.size()];
                x = static_cast<std::int16_t>(x + static_cast<std::int8_t>(edit[3]));
            }
            break;
        default: {
            const int gain = 1 + edit[3] % 16;  // in eighths
            for (std::size_t i = at; i < sound.size(); ++i)
                sound[i] =
                    static_cast<std::int16_t>(std::clamp(sound[i] * gain / 8, -32768, 32767));
            break;
        }
    }
}

std::string stateText(const aud::AdpcmState& s) {
    return std::to_string(s.stepIndex) + "/" + std::to_string(s.predictor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER_BYTES) return 0;
    const std::size_t which = data[0] % CONFIG_COUNT;
    const Config& config = CONFIGS[which];
    const aud::AdpcmState start = data[1] < 128
                                      ? aud::AdpcmState{}
                                      : aud::AdpcmState{static_cast<std::int16_t>(data[2] % 89),
                                                        static_cast<std::int16_t>(word(data + 3))};
    const std::size_t edits =
        std::min<std::size_t>(data[5] % 8, (size - HEADER_BYTES) / EDIT_BYTES);
    const std::uint8_t* codes = data + HEADER_BYTES + edits * EDIT_BYTES;
    const std::size_t codeBytes =
        std::min(size - HEADER_BYTES - edits * EDIT_BYTES, MAX_SAMPLES / 2);

    std::vector<std::int16_t> sound(2 * codeBytes);
    aud::AdpcmState decoder;
    testing_support::mustBeOk(aud::decodeChunk(codes, codeBytes, decoder, sound.data()));
    for (std::size_t e = 0; e < edits; ++e) applyEdit(sound, data + HEADER_BYTES + e * EDIT_BYTES);
    const std::size_t n = sound.size();
    const std::string what = "config " + std::to_string(which) + ", " + std::to_string(n) +
                             " samples from " + stateText(start);

    const std::size_t blocks = (n + config.block - 1) / config.block;
    std::vector<std::uint8_t> expected((n + 1) / 2);
    std::vector<aud::AdpcmState> expectedStates(blocks);
    aud::AdpcmState expectedEnd = start;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * config.block;
        testing_support::mustBeOk(aud::encodeBlock(sound.data() + from,
                                                   std::min(config.block, n - from), expectedEnd,
                                                   expected.data() + from / 2));
        expectedStates[b] = expectedEnd;
    }

    aud::ParallelEncoder& encoder = encoderFor(which);
    std::vector<std::uint8_t> got(expected.size(), 0xA5);
    std::vector<aud::AdpcmState> states(blocks, aud::AdpcmState{-1, -1});
    aud::AdpcmState end = start;
    require(encoder.encode(sound.data(), n, end, got.data(), states.data()) == aud::Status::Ok,
            "the encoder refused a run within its maximum", what);
    require(got == expected, "codes differ from encodeBlock's", what);
    require(states == expectedStates, "block states differ from encodeBlock's", what);
    require(end == expectedEnd, "the end state differs from encodeBlock's",
            what + ": " + stateText(end) + " for " + stateText(expectedEnd));

    // In windows of whole blocks, the state carried from one to the next, as
    // the library's writer calls it.
    const std::size_t window = config.block * (1 + data[4] % 64);
    std::fill(got.begin(), got.end(), std::uint8_t{0xA5});
    end = start;
    for (std::size_t p = 0; p < n; p += window)
        require(encoder.encode(sound.data() + p, std::min(window, n - p), end,
                               got.data() + p / 2) == aud::Status::Ok,
                "the encoder refused a window", what);
    require(got == expected, "codes in windows differ from encodeBlock's", what);
    require(end == expectedEnd, "the end state in windows differs from encodeBlock's", what);
    return 0;
}
