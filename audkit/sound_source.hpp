#pragma once
// Where encode takes its samples: 16-bit mono PCM read exactly as meristo
// reads it, for every WAV file meristo takes; and, where the build has
// libsndfile, any sound it reads, made 16-bit mono (channels averaged, other
// sample formats scaled to 16 bits and rounded, clipped at the rails).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "sound_shape.hpp"
#include "toolrules/wav_messages.hpp"

namespace audkit {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Up to samples.size() samples; fewer only at the end of the sound.
    virtual std::size_t read(std::span<std::int16_t> samples) = 0;

    std::uint16_t sampleRate = 0;
    // The samples the file declares; none where it does not say. A sound
    // may end before them (a stream whose writer could not go back to give
    // the length, as espeak-ng and sox write to a pipe): encode warns.
    std::optional<std::uint64_t> declaredSamples;
    // What the source is, for info: "16-bit mono PCM" or libsndfile's name.
    std::string description;
    // The samples clipped so far in making the sound 16-bit (sixteenBitOf).
    std::uint64_t clipped = 0;
    // Its samples come at the pace of a decoder or a resampler (a FLAC file,
    // --rate): beside it, the encoder's threads past the second only wait,
    // and take the cores the decoding needs (docs/performance.md).
    bool paced = false;
};

// Whether this build reads inputs through libsndfile.
bool haveSndfile();

// The extensions of the files encode takes under a directory (-r), lower
// case, without the dot, sorted: "wav", and every one that libsndfile
// reports for a format it reads (with the common other names of AIFF and
// AU), but raw data, which has no header to read.
const std::vector<std::string>& encodeExtensions();

// The source for input (opened by the caller), shaped as asked: a 16-bit
// mono WAV file at the rate asked is read as meristo reads it; any other
// input, or another rate, is made 16-bit mono by sound_shape.hpp's rules.
// Throws FileError with the reason when neither meristo's rules nor
// libsndfile take it, or it cannot be shaped so.
std::unique_ptr<SoundSource> openSoundSource(Input& input, const std::string& name,
                                             const SoundShape& shape = {});

// What a WAV-side file is, for info.
struct SoundFacts {
    // A sound this build reads: meristo's WAV, another WAV, or one libsndfile
    // opens. None of the facts below hold for a file that is not.
    bool readable = false;
    bool meristoTakes = false;
    bool encodeTakes = false;
    std::string reason;  // why not, when !encodeTakes (or why not meristo's)
    std::uint32_t sampleRate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::string format;
    std::optional<std::uint64_t> frames;
};
SoundFacts soundFacts(Input& input, const std::string& name);

// The command that resamples name to a rate an AUD file holds.
std::string resampleAdvice(const std::string& name, std::uint32_t rate);

}  // namespace audkit
