// libFuzzer harness of tolvane: the fuzz input is the AUD file. Besides the
// invariants of every run, the console must be exactly what the file's chunk
// structure calls for (a small model of the checks), and the WAV file left
// behind must be the header that ending implies followed by exactly each
// chunk's first outSize bytes of decoded samples and fill.

#include <cstdint>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/byte_order.hpp"
#include "support/fixtures.hpp"
#include "frontend/profile.hpp"
#include "harness.hpp"
#include "tolvane/aud_to_wav.hpp"
#include "wavformat/wav_header.hpp"

namespace {

using namespace fuzzing;

struct Expected {
    std::vector<std::string> lines;  // between the banner and the ending
    Ending ending = Ending::Done;
    std::string message;
    int status = 0;
    bool outputExists = false;
    std::uint64_t pcmBytes = 0;  // PCM bytes in the output
    Bytes pcm;                   // the first of them, as far as the model keeps them
};

// The model keeps the PCM of the first chunks only; a bomb's megabytes of
// fill prove no more than its first chunks do.
constexpr std::size_t KEPT_PCM_BYTES = 1 << 20;

// A chunk's PCM: its decoded samples, then the last sample decoded so far in
// the file, cut to outSize bytes (an odd size ends on a low byte).
void appendChunkPcm(Bytes& pcm, const std::uint8_t* codes, std::uint16_t compSize,
                    std::uint16_t outSize, aud::AdpcmState& state) {
    std::vector<std::int16_t> samples(2u * compSize);
    testing_support::mustBeOk(aud::decodeChunk(codes, compSize, state, samples.data()));
    for (std::size_t b = 0; b < outSize && pcm.size() < KEPT_PCM_BYTES; ++b) {
        const std::size_t i = b / 2;
        const auto sample =
            static_cast<std::uint16_t>(i < samples.size() ? samples[i] : state.predictor);
        pcm.push_back(static_cast<std::uint8_t>(b % 2 == 0 ? sample : sample >> 8));
    }
}

Expected fatalBeforeOutput(std::string message) {
    Expected e;
    e.ending = Ending::Fatal;
    e.status = 1;
    e.message = std::move(message);
    return e;
}

Expected model(const std::uint8_t* data, std::size_t size, const std::string& in,
               const std::string& out) {
    if (size < 12) return fatalBeforeOutput("Not an AUD file : " + in);
    const std::uint32_t dataSize = aud::load32(data + 2);
    const std::uint32_t outSize = aud::load32(data + 6);
    const std::uint8_t flags = data[10];
    const std::uint8_t type = data[11];
    if (size - 12 != dataSize) return fatalBeforeOutput("Wrong file size : " + in);
    if ((flags != 0 && flags != 2) || (type != 1 && type != 99))
        return fatalBeforeOutput("Not a valid AUD file : " + in);
    if (flags != 2 || type != 99) return fatalBeforeOutput("Unsupported AUD file !");
    if (dataSize < 8) return fatalBeforeOutput("Empty AUD !");

    Expected e;
    e.outputExists = true;
    std::uint64_t position = 12;
    std::uint64_t consumed = 0;
    aud::AdpcmState state;
    const auto endWith = [&](Ending ending, int status, std::string message) {
        e.ending = ending;
        e.status = status;
        e.message = std::move(message);
        return e;
    };
    while (consumed < dataSize) {
        if (position + 8 > size) return endWith(Ending::RuntimeError, 100, "");
        const std::uint16_t compSize = aud::load16(data + position);
        const std::uint16_t chunkOut = aud::load16(data + position + 2);
        const std::uint32_t id = aud::load32(data + position + 4);
        position += 8;
        consumed += 8;
        if (id != 0x0000DEAF) return endWith(Ending::Fatal, 1, "Wrong chunk ID in : " + in);
        if (chunkOut > 65520) return endWith(Ending::Fatal, 1, "Chunk too large in : " + in);
        if (chunkOut < 4u * compSize || chunkOut % 2 != 0)
            e.lines.push_back("Chunk size is worng in : " + in + " = " + std::to_string(compSize) +
                              "->" + std::to_string(chunkOut));
        if (position + compSize > size) return endWith(Ending::RuntimeError, 100, "");
        const std::uint8_t* codes = data + position;
        position += compSize;
        consumed += compSize;
        if (e.pcmBytes + chunkOut > aud::MAX_PCM_BYTES)
            return endWith(Ending::Fatal, 1, "Output too large : " + out);
        e.pcmBytes += chunkOut;
        appendChunkPcm(e.pcm, codes, compSize, chunkOut, state);
    }
    if (e.pcmBytes != outSize) e.lines.push_back("Wrong Output size in :" + in);
    return e;
}

std::string describe(const Expected& e, const Outcome& o) {
    std::string text = "expected status " + std::to_string(e.status) + " message '" + e.message +
                       "', got status " + std::to_string(o.status) + " message '" + o.message +
                       "'; lines:";
    for (const auto& line : o.lines) text += "\n  " + line;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    requireCodecPathsAgree(data, size);
    const std::string in = inWorkspace("in.AUD");
    const std::string out = inWorkspace("out.WAV");
    const Outcome o = runOnce(frontend::TOLVANE_PROFILE, tolvane::convertAudToWav, data, size,
                              "in.AUD", "out.WAV");
    const Expected e = model(data, size, in, out);

    require(o.status == e.status && o.ending == e.ending, "not the ending the file calls for",
            describe(e, o));
    if (e.ending == Ending::Fatal)
        require(o.message == e.message, "not the fatal message the file calls for", describe(e, o));
    require(o.lines == e.lines, "not the warnings the file calls for", describe(e, o));
    require(o.outputExists == e.outputExists, "the output exists where it must not, or is missing");
    if (!e.outputExists) return 0;

    // The header comes from the AUD header, unless a successful run corrected it.
    const std::uint16_t rate = aud::load16(data);
    const std::uint32_t declared = aud::load32(data + 6);
    const bool corrected = e.ending == Ending::Done && e.pcmBytes != declared;
    std::uint8_t header[wav::WAV_HEADER_SIZE];
    wav::serializeWavHeader(rate, corrected ? static_cast<std::uint32_t>(e.pcmBytes) : declared,
                            header);
    require(o.output.size() == wav::WAV_HEADER_SIZE + e.pcmBytes,
            "the output's length is not the header and the chunks written",
            std::to_string(o.output.size()));
    require(std::equal(header, header + sizeof header, o.output.begin()),
            "the output's header is wrong");
    require(std::equal(e.pcm.begin(), e.pcm.end(), o.output.begin() + wav::WAV_HEADER_SIZE),
            "the output's PCM is not the chunks' decoded samples and fill");
    return 0;
}
