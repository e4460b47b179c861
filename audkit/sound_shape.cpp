/*
 * Turns the channel option's text into a ChannelChoice, and offers mono resampling through libsoxr
 * where the build has it. Resampler::create hands out the one streaming implementation, or throws
 * in a build without libsoxr. resampledLength works from the counts alone, so a length can be
 * declared before a sample is resampled.
 */
#include "sound_shape.hpp"

#include <cmath>

#include "file_io.hpp"

#ifdef AUDKIT_WITH_SOXR
#include <soxr.h>
#endif

namespace audkit {

std::optional<ChannelChoice> channelChoiceOf(const std::string& text) {
    if (text == "mix") return ChannelChoice{true, 0, text};
    if (text == "left") return ChannelChoice{false, 0, text};
    if (text == "right") return ChannelChoice{false, 1, text};
    unsigned long long number = 0;
    // Five digits at most keep the number small: "99999" is the highest, and no text can overflow
    // it.
    if (text.empty() || text.size() > 5) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    // Channels count from 1 in the text and from 0 in index, so "2" gives index 1, the same as
    // "right", and "0" is refused.
    if (number < 1) return std::nullopt;
    return ChannelChoice{false, static_cast<unsigned>(number - 1), text};
}

bool haveResampler() {
#ifdef AUDKIT_WITH_SOXR
    return true;
#else
    return false;
#endif
}

// 1001 samples from 44100 to 22050 Hz make 500.5, which llround takes up to 501. from must not be
// 0.
std::uint64_t resampledLength(std::uint64_t samples, std::uint32_t from, std::uint32_t to) {
    // libsoxr gives the input's length times the ratio, rounded to nearest.
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(samples) * static_cast<double>(to) / from));
}

#ifdef AUDKIT_WITH_SOXR

namespace {

class SoxrResampler : public Resampler {
public:
    explicit SoxrResampler(soxr_t soxr, double ratio) : soxr_(soxr), ratio_(ratio) {}
    ~SoxrResampler() override { soxr_delete(soxr_); }

    void process(std::span<const float> in, std::vector<float>& out) override {
        // Noted before the loop, because in also becomes empty once its samples are taken, which
        // must not be read as the end of the sound.
        const bool ending = in.empty();
        for (;;) {
            // Room for what this piece gives, and for the delay it releases.
            const std::size_t room =
                static_cast<std::size_t>(static_cast<double>(in.size()) * ratio_) + 4096;
            const std::size_t at = out.size();
            out.resize(at + room);
            std::size_t taken = 0;
            std::size_t given = 0;
            const soxr_error_t error = soxr_process(soxr_, ending ? nullptr : in.data(), in.size(),
                                                    &taken, out.data() + at, room, &given);
            // Cut back to what was given, so that the unused room never passes for samples.
            out.resize(at + given);
            if (error) throw FileError(std::string("resampling failed: ") + error);
            in = in.subspan(taken);
            // Done once the input is taken and, at the end, nothing more comes.
            if (ending ? given == 0 : in.empty()) return;
        }
    }

private:
    soxr_t soxr_;
    double ratio_;
};

}  // namespace

std::unique_ptr<Resampler> Resampler::create(std::uint32_t from, std::uint32_t to) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t soxr = soxr_create(from, to, 1, &error, &io, &quality, nullptr);
    if (error || !soxr) throw FileError(std::string("cannot resample: ") + (error ? error : ""));
    return std::make_unique<SoxrResampler>(soxr, static_cast<double>(to) / from);
}

#else

std::unique_ptr<Resampler> Resampler::create(std::uint32_t, std::uint32_t) {
    throw FileError("this build of audkit cannot resample (it has no libsoxr)");
}

#endif

}  // namespace audkit
