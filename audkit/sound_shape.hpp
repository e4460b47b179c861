#pragma once
// What encode makes of a sound that is not already 16-bit mono at the rate
// wanted: the channel that becomes mono (--channel), the rate (--rate,
// through libsoxr where the build has it), and the one rule that makes a
// sample at full scale 1.0 a 16-bit one, which counts what it clips.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audkit {

// Which channel becomes the mono sound: the mean of them all, or one.
struct ChannelChoice {
    bool mix = true;
    unsigned index = 0;  // from 0, when !mix
    std::string given;   // as on the command line, for the messages ("right")
};

// Parses mix, left, right or a channel number from 1; none for anything else.
std::optional<ChannelChoice> channelChoiceOf(const std::string& text);

struct SoundShape {
    ChannelChoice channel;
    std::optional<std::uint32_t> rate;  // resampled to it; none: the file's rate
};

// Whether this build resamples (libsoxr).
bool haveResampler();

// A sample at full scale 1.0 as a 16-bit one: times 32768, rounded to the
// nearest integer (halves away from zero), clipped to -32768..32767; NaN is
// 0. Each sample clipped (infinities too) adds one to clipped.
inline std::int16_t sixteenBitOf(double sample, std::uint64_t& clipped) {
    if (sample != sample) return 0;  // NaN
    const double scaled = sample * 32768.0;
    if (scaled >= 32767.5) {
        ++clipped;
        return 32767;
    }
    if (scaled <= -32768.5) {
        ++clipped;
        return -32768;
    }
    // Halves away from zero, as std::round, without its call.
    const double rounded = scaled < 0
                               ? -static_cast<double>(static_cast<std::int32_t>(0.5 - scaled))
                               : static_cast<double>(static_cast<std::int32_t>(scaled + 0.5));
    return static_cast<std::int16_t>(rounded);
}

// A resampler of mono sound from one rate to another (libsoxr, at its high
// quality, the quality of sox's rate effect by default).
class Resampler {
public:
    virtual ~Resampler() = default;
    // Resamples in, and appends what is ready to out; an empty in ends the
    // sound and gives the rest.
    virtual void process(std::span<const float> in, std::vector<float>& out) = 0;
    // Creates one; throws FileError where it cannot.
    static std::unique_ptr<Resampler> create(std::uint32_t from, std::uint32_t to);
};

// The number of samples a resampling of samples from one rate to another
// gives (what the resampler's output comes to, once ended).
std::uint64_t resampledLength(std::uint64_t samples, std::uint32_t from, std::uint32_t to);

}  // namespace audkit
