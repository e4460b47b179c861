#include "meristo/wav_to_aud.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <new>

#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/threads.hpp"
#include "meristo/riff_walk.hpp"

namespace meristo {

namespace {

using aud::AUD_BLOCK_SAMPLES;

std::array<std::uint8_t, aud::AUD_HEADER_SIZE> audHeader(std::uint16_t sampleRate,
                                                         std::uint32_t dataSize,
                                                         std::uint32_t outSize) {
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> bytes;
    aud::serializeAudHeader(aud::makeAudHeader(sampleRate, dataSize, outSize), bytes.data());
    return bytes;
}

// What an interrupted run's output holds: the header and whole chunks, each
// of a full block but the input's last one, which alone may be shorter. So
// the chunks are as many as full ones would fill, the last counted in, and
// each holds 4 samples' PCM bytes per byte of codes.
frontend::HeaderForLength keptAudHeader(std::uint16_t sampleRate) {
    static_assert(aud::AUD_HEADER_SIZE <= frontend::OutputHeader::ROOM);
    return [sampleRate](std::uint64_t length) {
        constexpr std::uint64_t FULL_CHUNK = aud::AUD_CHUNK_HEADER_SIZE + AUD_BLOCK_SAMPLES / 2;
        const std::uint64_t dataSize = length - aud::AUD_HEADER_SIZE;
        const std::uint64_t chunks = (dataSize + FULL_CHUNK - 1) / FULL_CHUNK;
        const std::uint64_t outSize = 4 * (dataSize - aud::AUD_CHUNK_HEADER_SIZE * chunks);
        frontend::OutputHeader header;
        aud::serializeAudHeader(aud::makeAudHeader(sampleRate, static_cast<std::uint32_t>(dataSize),
                                                   static_cast<std::uint32_t>(outSize)),
                                header.bytes.data());
        header.size = aud::AUD_HEADER_SIZE;
        return header;
    };
}

// Where the run stands: the samples still to encode, the encoding state that
// runs through all blocks, and the sizes for the final header.
struct Progress {
    std::uint64_t samplesLeft = 0;
    aud::AdpcmState state;
    std::uint64_t compTotal = 0;
    std::uint64_t outTotal = 0;
};

// The header of the chunk of n samples (n even, at most a block).
void serializeChunkHeader(std::size_t n, std::uint8_t* bytes) {
    aud::serializeAudChunkHeader(*aud::makeAudChunkHeader(n), bytes);
}

void countChunk(Progress& progress, std::size_t n) {
    progress.outTotal += 2 * n;
    progress.compTotal += aud::AUD_CHUNK_HEADER_SIZE + n / 2;
}

// The codes of a window's blocks.
struct WindowCodes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t count = 0;  // the samples encoded
};

// Reads up to count samples into the window, a stretch at a time, and tells
// the encoder, where there is one, of each stretch but the last as it comes
// (the last may still need its copy to make it even). The samples are made in
// place from the bytes read for them, each from its own two: on a
// little-endian host they already are the samples. got counts the samples
// read, also when a read fails: fewer than count where the input ends first.
void readWindow(frontend::InputFile& input, std::uint8_t* bytes, std::int16_t* samples,
                std::size_t count, aud::ParallelEncoder* encoder, std::size_t& got) {
    while (got < count) {
        const std::size_t asked = std::min(READ_SAMPLES, count - got);
        const std::size_t bytesGot = input.readUpTo(bytes + 2 * got, 2 * asked);
        const std::size_t now = got + bytesGot / 2;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = got; i < now; ++i)
                samples[i] = static_cast<std::int16_t>(aud::load16(bytes + 2 * i));
        }
        got = now;
        if (bytesGot < 2 * asked) break;
        if (encoder != nullptr && got < count) encoder->arrived(got);
    }
}

void encodeSerially(const std::int16_t* samples, std::size_t n, aud::AdpcmState& state,
                    std::uint8_t* codes) {
    for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES)
        aud::encodeBlock(samples + p, std::min(AUD_BLOCK_SAMPLES, n - p), state, codes + p / 2);
}

// Adds the encoded window's chunks, each by one reserve and commit, so that an interrupt never leaves part of one in
// the file, and each after a look for an interrupt. Once one has come, the
// chunks go to the output's buffer for the hand-over instead, so that every
// block read before the interrupt is kept; afterInterrupt says so then. The
// interrupt is seen by the look before the first chunk at the latest, since
// it stays noted.
class ChunkAdder {
public:
    ChunkAdder(frontend::Run& run, const frontend::FileNames& names, Progress& progress)
        : run_(run), names_(names), progress_(progress) {}

    bool afterInterrupt() const { return interrupted_; }

    void add(const WindowCodes& w) {
        for (std::size_t added = 0; added < w.count && !stopped_;) {
            const std::size_t n = std::min(AUD_BLOCK_SAMPLES, w.count - added);
            if (!aud::chunkFitsAudHeader(progress_.outTotal, n)) {
                if (!interrupted_) frontend::fatal(run_, "Output too large : " + names_.outputName);
                stopped_ = true;
                return;
            }
            const std::size_t chunkBytes = aud::AUD_CHUNK_HEADER_SIZE + n / 2;
            std::uint8_t* room = nullptr;
            if (!interrupted_) {
                try {
                    frontend::endIfInterrupted();
                    room = run_.output->reserve(chunkBytes);
                } catch (const frontend::Interrupted&) {
                    interrupted_ = true;
                }
            }
            if (interrupted_) {
                try {
                    room = run_.output->reserveForHandOver(chunkBytes);
                } catch (const frontend::Interrupted&) {
                    stopped_ = true;  // no memory: the chunks after it would leave a gap
                    return;
                }
            }
            serializeChunkHeader(n, room);
            std::copy_n(w.bytes.get() + added / 2, n / 2, room + aud::AUD_CHUNK_HEADER_SIZE);
            run_.output->commit(chunkBytes);
            countChunk(progress_, n);
            added += n;
        }
    }

private:
    frontend::Run& run_;
    const frontend::FileNames& names_;
    Progress& progress_;
    bool interrupted_ = false;
    bool stopped_ = false;  // after an interrupt, no chunk can be added any more
};

// A window at a time: the compute threads, where there are any, encode each
// stretch of the window as it is read, and meanwhile the run's thread adds
// the chunks of the window before, whose codes are kept apart for it; without
// them, or for a window that comes short, it is encoded block by block once
// read, with the same result. Every block read is encoded and its chunk
// added in input order, whatever the threads: a read that fails ends the run
// after the complete blocks read before it, an input that comes short after
// those of its last window, and an interrupt, wherever it is seen, after
// every complete block read before it.
void encodeWindows(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                   std::size_t windowSamples, bool manyWindows, unsigned threads) {
    const std::unique_ptr<std::uint8_t[]> sampleBytes = run.allocate(2 * windowSamples);
    std::int16_t* const samples = new (sampleBytes.get()) std::int16_t[windowSamples];
    WindowCodes codes[2];
    codes[0].bytes = run.allocate(windowSamples / 2);
    if (manyWindows) codes[1].bytes = run.allocate(windowSamples / 2);
    // Without the threads, or the memory for them, every window is encoded
    // block by block.
    std::unique_ptr<aud::ParallelEncoder> encoder;
    if (threads >= 2) {
        encoder = frontend::startComputeThreads([&] {
            return aud::ParallelEncoder::create(windowSamples, AUD_BLOCK_SAMPLES, {threads});
        });
    }
    // A window the threads still encode when the run ends by a throw is
    // abandoned first: its buffers go with the run.
    bool threaded = false;
    struct Abandon {
        aud::ParallelEncoder* encoder;
        bool& threaded;
        ~Abandon() {
            if (threaded) encoder->abandon();
        }
    } const abandonOnThrow{encoder.get(), threaded};

    ChunkAdder adder(run, names, progress);
    WindowCodes* before = nullptr;  // encoded, its chunks not added yet
    const auto addBefore = [&] {
        if (before != nullptr) adder.add(*before);
        before = nullptr;
    };
    // After the read of a window stopped early: its complete blocks, encoded
    // here after the window before is added.
    const auto addTheCompleteBlocks = [&](WindowCodes& now, std::size_t got) {
        if (threaded) encoder->abandon();
        threaded = false;
        addBefore();
        now.count = got / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES;
        encodeSerially(samples, now.count, progress.state, now.bytes.get());
        adder.add(now);
    };

    for (std::size_t turn = 0; progress.samplesLeft > 0; ++turn) {
        WindowCodes& now = codes[manyWindows ? turn % 2 : 0];
        if (&now == before) addBefore();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(windowSamples, progress.samplesLeft));
        // A window holds whole blocks, so an odd count is the last block's,
        // and it is shorter than the window: the copy of its last sample that
        // makes it even stays within the window.
        const std::size_t even = wanted + wanted % 2;
        threaded = encoder && encoder->begin(samples, even, progress.state, now.bytes.get());
        std::size_t got = 0;
        try {
            frontend::endIfInterrupted();
            readWindow(*run.input, sampleBytes.get(), samples, wanted,
                       threaded ? encoder.get() : nullptr, got);
        } catch (const frontend::Interrupted&) {
            addTheCompleteBlocks(now, got);
            throw;
        } catch (const frontend::IoFailure&) {
            addTheCompleteBlocks(now, got);
            if (adder.afterInterrupt()) throw frontend::Interrupted{};
            throw;
        }
        if (got < wanted) {
            addTheCompleteBlocks(now, got);
            if (adder.afterInterrupt()) throw frontend::Interrupted{};
            frontend::endIfInterrupted();
            frontend::fatal(run, "Error: Unexpected end of file !");
        }
        if (even != wanted) samples[wanted] = samples[wanted - 1];
        progress.samplesLeft -= std::min<std::uint64_t>(even, progress.samplesLeft);
        now.count = even;
        if (threaded) encoder->arrived(even);
        addBefore();
        if (threaded) {
            threaded = false;
            encoder->finish(progress.state);
        } else {
            encodeSerially(samples, even, progress.state, now.bytes.get());
        }
        before = &now;
        if (adder.afterInterrupt()) {
            addBefore();
            throw frontend::Interrupted{};
        }
    }
    addBefore();
    if (adder.afterInterrupt()) throw frontend::Interrupted{};
}

}  // namespace

void convertWavToAud(frontend::Run& run, const frontend::FileNames& names) {
    frontend::InputFile& input = frontend::openInput(run, names.inputName);
    const WavSound sound = findWavSound(run, input, names.inputName);
    Progress progress;
    progress.samplesLeft = (sound.dataSize & ~std::uint32_t{1}) / 2;
    // The data size is trusted as declared, but only the samples the file
    // holds decide the window and whether threads are worth their start.
    const std::uint64_t samplesThere =
        std::min(progress.samplesLeft,
                 (sound.fileLength - std::min(sound.fileLength, input.position())) / 2);

    run.headerForLength = keptAudHeader(sound.sampleRate);
    frontend::OutputFile& output =
        frontend::createOutput(run, names.outputName, audHeader(sound.sampleRate, 0, 0));
    frontend::startBuffering(run);

    // A short input is one window, encoded on this thread alone.
    static_assert(WINDOW_SAMPLES % AUD_BLOCK_SAMPLES == 0);
    const std::size_t windowSamples = static_cast<std::size_t>(
        std::clamp<std::uint64_t>((samplesThere + AUD_BLOCK_SAMPLES - 1) / AUD_BLOCK_SAMPLES *
                                      AUD_BLOCK_SAMPLES,
                                  AUD_BLOCK_SAMPLES, WINDOW_SAMPLES));
    encodeWindows(run, names, progress, windowSamples, samplesThere > windowSamples,
                  frontend::computeThreadsFor(samplesThere));

    output.seek(0);
    const auto final = audHeader(sound.sampleRate, static_cast<std::uint32_t>(progress.compTotal),
                                 static_cast<std::uint32_t>(progress.outTotal));
    output.write(final.data(), final.size());
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace meristo
