// libFuzzer harness of meristo: the fuzz input is the WAV file. Besides the
// invariants of every run, the ending must be the one the file's RIFF
// structure calls for (a small model of the walk), the AUD file left behind
// must hold exactly the header and the complete chunks that ending implies,
// each holding its block of samples encoded through the one running state,
// and every AUD file of a successful run must convert back with tolvane.

#include <cstdint>
#include <string>

#include "audformat/adpcm_encode.hpp"
#include "audformat/byte_order.hpp"
#include "support/fixtures.hpp"
#include "frontend/profile.hpp"
#include "harness.hpp"
#include "meristo/wav_to_aud.hpp"
#include "support/streams.hpp"
#include "tolvane/aud_to_wav.hpp"

namespace {

using namespace fuzzing;

// The prediction the run is measured against. The output fields stay at their defaults for each
// ending reached before a "data" chunk. firstSample points into the fuzz input itself, so it is
// good only as long as that buffer.
struct Expected {
    Ending ending = Ending::Done;
    std::string message;
    int status = 0;
    bool outputExists = false;
    std::uint16_t sampleRate = 0;
    std::uint64_t blockSamples = 0;  // samples in the complete blocks written
    const std::uint8_t* firstSample = nullptr;
};

// Ids from the file go through the same load32, so both sides of a comparison have the same byte
// order.
std::uint32_t idOf(const char (&text)[5]) {
    return aud::load32(reinterpret_cast<const std::uint8_t*>(text));
}

Expected model(const std::uint8_t* data, std::size_t size, const std::string& in) {
    Expected e;
    // Changes only the ending, so a failure after the "data" chunk was found still carries
    // outputExists and the blocks counted so far.
    const auto endWith = [&](Ending ending, int status, std::string message) {
        e.ending = ending;
        e.status = status;
        e.message = std::move(message);
        return e;
    };
    const auto fatalWith = [&](std::string message) {
        return endWith(Ending::Fatal, 1, std::move(message));
    };
    // The order of these tests decides the message when several rules are broken. The length test
    // must stay first: it covers the reads at fixed offsets below, the furthest of which ends at
    // byte 35.
    if (size < 42 || aud::load32(data) != idOf("RIFF")) return fatalWith("Not a WAV file : " + in);
    if (aud::load32(data + 8) != idOf("WAVE")) return fatalWith("Not a RIFF WAVE file : " + in);
    if (aud::load32(data + 12) != idOf("fmt "))
        return fatalWith("Error in WAV file : missing format chunk !");
    if (aud::load16(data + 20) != 1) return fatalWith("Error : Only PCM wave files supported !");
    if (aud::load16(data + 22) != 1) return fatalWith("Error : Only mono wave files supported !");
    if (aud::load16(data + 34) != 16)
        return fatalWith("Error : Only 16-bit wave files supported !");
    const std::uint32_t rate = aud::load32(data + 24);
    if (rate > 0xFFFF) return fatalWith("Error : Only sample rates up to 65535 Hz supported !");

    // Chunk bodies are padded to even length: a body of 3 bytes starting at 20 puts the next
    // header at 24. The sum is 64-bit, so a size near 2^32 cannot wrap and send the walk
    // backwards.
    const auto after = [](std::uint64_t bodyStart, std::uint32_t chunkSize) {
        return bodyStart + chunkSize + (chunkSize & 1u);
    };
    std::uint64_t position = after(20, aud::load32(data + 16));
    for (;;) {
        // One to seven bytes left after a skipped chunk end here, while none left is the "No data"
        // refusal further down. Directly after the format chunk even an exact end of file lands
        // here, because that refusal is tested only after a skip.
        if (position + 8 > size) return endWith(Ending::RuntimeError, 100, "");
        const std::uint32_t id = aud::load32(data + position);
        const std::uint32_t chunkSize = aud::load32(data + position + 4);
        if (id == idOf("wavl"))
            return fatalWith("Error : multiple blocks in wave file not supported !");
        if (id == idOf("data")) {
            e.outputExists = true;
            e.sampleRate = static_cast<std::uint16_t>(rate);
            e.firstSample = data + position + 8;
            // An odd data size drops its last byte: 7 bytes hold 3 samples.
            std::uint64_t samplesLeft = chunkSize / 2;
            std::uint64_t available = (size - (position + 8)) / 2;
            while (samplesLeft > 0) {
                const std::uint64_t n = samplesLeft < 1024 ? samplesLeft : 1024;
                // A block counts only when all of it is present. With 2500 samples declared and
                // 1500 there, the first 1024 are counted, then 476 fall short of 1024 and the run
                // ends fatally with one block written.
                if (available < n) return fatalWith("Error: Unexpected end of file !");
                available -= n;
                samplesLeft -= n;
                e.blockSamples += n;
            }
            return e;
        }
        const std::uint64_t next = after(position + 8, chunkSize);
        if (next >= size) return fatalWith("Error : No data in wave file !");
        position = next;
    }
}

// The AUD header, then one chunk per block of 1024 samples (the last made even).
void checkAudFile(const Bytes& aud, const Expected& e, bool complete) {
    require(aud.size() >= 12, "the AUD file has no header");
    std::uint64_t compTotal = 0;
    std::uint64_t outTotal = 0;
    std::size_t at = 12;
    aud::AdpcmState state;
    const std::uint8_t* next = e.firstSample;
    for (std::uint64_t left = e.blockSamples; left > 0;) {
        std::size_t n = static_cast<std::size_t>(left < 1024 ? left : 1024);
        left -= n;
        std::int16_t samples[1025];
        for (std::size_t i = 0; i < n; ++i, next += 2)
            samples[i] = static_cast<std::int16_t>(aud::load16(next));
        if (n % 2 != 0) samples[n] = samples[n - 1];
        n += n & 1u;
        std::uint8_t codes[512];
        testing_support::mustBeOk(aud::encodeBlock(samples, n, state, codes));
        require(at + 8 + n / 2 <= aud.size(), "a chunk is missing or cut short");
        require(aud::load16(aud.data() + at) == n / 2 &&
                    aud::load16(aud.data() + at + 2) == 2 * n &&
                    aud::load32(aud.data() + at + 4) == 0x0000DEAF,
                "a chunk header is wrong");
        require(std::equal(codes, codes + n / 2, aud.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                "a chunk's codes are not its block encoded through the running state");
        at += 8 + n / 2;
        compTotal += 8 + n / 2;
        outTotal += 2 * n;
    }
    require(at == aud.size(), "the AUD file holds more than its chunks");
    require(aud::load16(aud.data()) == e.sampleRate, "the AUD sample rate is wrong");
    require(aud::load32(aud.data() + 2) == (complete ? compTotal : 0) &&
                aud::load32(aud.data() + 6) == (complete ? outTotal : 0),
            "the AUD header's sizes are wrong");
    require(aud[10] == 2 && aud[11] == 99, "the AUD header's flags or type are wrong");
}

// The one walk of a WAV file gives a stream of unknown length, fed in pieces
// on through every byte, what it gives a file that seeks over the chunks it
// skips (as meristo walks it): a pipe on audkit's standard input is refused
// or taken as the file is.
void requireStreamWalkAgrees(const std::uint8_t* data, std::size_t size) {
    const testing_support::Bytes file(data, data + size);
    const std::uint32_t seed = size > 0 ? data[size - 1] : 0;
    const testing_support::WalkRecord seeking =
        testing_support::walkInPieces(file, {.fileLength = size},
                                      testing_support::randomPieces(seed, 64),
                                      testing_support::Reach::Seek);
    const testing_support::WalkRecord streaming =
        testing_support::walkInPieces(file, {}, testing_support::randomPieces(seed + 1, 4096),
                                      testing_support::Reach::Stream);
    require(seeking == streaming, "the walk of a stream differs from that of a file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    requireCodecPathsAgree(data, size);
    requireStreamWalkAgrees(data, size);
    const std::string in = inWorkspace("in.WAV");
    const Outcome o = runOnce(frontend::MERISTO_PROFILE, meristo::convertWavToAud, data, size,
                              "in.WAV", "out.AUD");
    const Expected e = model(data, size, in);
    const std::string detail = "expected status " + std::to_string(e.status) + " '" + e.message +
                               "', got status " + std::to_string(o.status) + " '" + o.message + "'";

    require(o.status == e.status && o.ending == e.ending, "not the ending the file calls for",
            detail);
    if (e.ending == Ending::Fatal)
        require(o.message == e.message, "not the fatal message the file calls for", detail);
    require(o.lines.empty(), "meristo printed a line between the banner and the ending");
    require(o.outputExists == e.outputExists, "the output exists where it must not, or is missing",
            detail);
    if (!e.outputExists) return 0;
    checkAudFile(o.output, e, e.ending == Ending::Done);
    if (e.ending != Ending::Done) return 0;

    // What meristo writes, tolvane reads: without a warning, to the PCM announced.
    const Outcome back = runOnce(frontend::TOLVANE_PROFILE, tolvane::convertAudToWav,
                                 o.output.data(), o.output.size(), "in.WAV", "out.AUD");
    // (The same two names again, so that the workspace holds no other file.)
    if (e.blockSamples == 0) {
        require(back.status == 1 && back.message == "Empty AUD !", "an empty AUD file not refused");
    } else {
        require(back.status == 0 && back.lines.empty(), "tolvane does not take meristo's output",
                back.message);
        const std::uint64_t pcm = 2 * (e.blockSamples + (e.blockSamples & 1u));
        require(back.output.size() == 44 + pcm,
                "tolvane's WAV of meristo's output has the wrong length");
    }
    return 0;
}
