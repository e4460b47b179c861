#include "meristo/wav_to_aud.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>

#include "audformat/aud_records.hpp"
#include "audformat/aud_writer.hpp"
#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"
#include "platform/interrupt.hpp"
#include "frontend/open_files.hpp"
#include "platform/threads.hpp"
#include "meristo/wav_messages.hpp"
#include "wavformat/riff_reader.hpp"

namespace meristo {

namespace {

using aud::AUD_BLOCK_SAMPLES;

struct WavSound {
    std::uint16_t sampleRate = 0;
    std::uint32_t dataSize = 0;    // as declared by the "data" chunk
    std::uint64_t fileLength = 0;  // of the input, as the walk found it
};

// Walks the input to its samples through the one walk of a WAV file, and
// leaves the input at the first sample. The input is a file: each record is
// read with one read that must not come short (the runtime error report
// otherwise), and the chunks passed over are seeked over, unread. Every
// refusal ends in a fatal message.
std::optional<frontend::Ending> walkToSamples(frontend::InputFile& input,
                                              const std::string& inputName, WavSound& sound) {
    const std::uint64_t fileLength = input.length();
    wav::RiffReader reader({.fileLength = fileLength});
    std::uint8_t record[wav::WAV_MIN_LENGTH];
    for (;;) {
        const wav::RiffStep step = reader.next();
        switch (step.event) {
            case wav::RiffEvent::NeedInput: {
                // The reader asks for at most its first bytes, from where it
                // has got to or further on: the seek and the feed are taken.
                if (step.offset != input.position()) {
                    input.seek(step.offset);
                    if (!reader.skipTo(step.offset)) std::abort();
                }
                input.readExact(record, step.bytes);
                if (!reader.feed({record, step.bytes})) std::abort();
                break;
            }
            case wav::RiffEvent::Format: break;
            case wav::RiffEvent::Data:
                if (input.position() != step.offset) input.seek(step.offset);
                sound = {static_cast<std::uint16_t>(reader.format().sampleRate), step.dataSize,
                         fileLength};
                return std::nullopt;
            case wav::RiffEvent::End:
                return frontend::fatalEnding(wavRefusalMessage(*step.refusal, inputName));
        }
    }
}

std::array<std::uint8_t, aud::AUD_HEADER_SIZE> headerBytes(const aud::AudHeader& header) {
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> bytes;
    aud::serializeAudHeader(header, bytes.data());
    return bytes;
}

// What an interrupted run's output holds: the header and whole chunks of the
// writer's, which the library's header for written chunks describes.
frontend::HeaderForLength keptAudHeader(std::uint16_t sampleRate) {
    static_assert(aud::AUD_HEADER_SIZE <= frontend::OutputHeader::ROOM);
    return [sampleRate](std::uint64_t length) {
        frontend::OutputHeader header;
        aud::serializeAudHeader(aud::audHeaderForWrittenChunks(sampleRate,
                                                               length - aud::AUD_HEADER_SIZE),
                                header.bytes.data());
        header.size = aud::AUD_HEADER_SIZE;
        return header;
    };
}

// Reads up to room.size() samples straight into the writer's room and returns
// how many there were before the end of the input. The samples are made in
// place from the bytes read for them, each from its own two: on a
// little-endian host they already are the samples.
std::size_t readSamples(frontend::InputFile& input, std::span<std::int16_t> room) {
    auto* const bytes = reinterpret_cast<std::uint8_t*>(room.data());
    const std::size_t got = input.readUpTo(bytes, 2 * room.size()) / 2;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < got; ++i)
            room[i] = static_cast<std::int16_t>(aud::load16(bytes + 2 * i));
    }
    return got;
}

// Adds every chunk the writer has ready, whole chunks at a time in the
// output's buffer, so that an interrupt never leaves part of one in the file.
// The output keeps every chunk added: after an interrupt it holds them for
// the hand-over, and the run's next write, flush or read ends it as
// interrupted.
std::optional<frontend::Ending> addChunks(frontend::Run& run, const frontend::FileNames& names,
                                          aud::AudWriter& writer) {
    while (const std::size_t next = writer.nextChunkBytes()) {
        run.output->reserveKeeping(next);
        run.output->commit(writer.take(run.output->freeRoom()));
    }
    if (writer.status() == aud::Status::OutputTooLarge)
        return frontend::fatalEnding("Output too large : " + names.outputName);
    return std::nullopt;
}

// The samples go into the writer a stretch at a time, straight from the
// input. With compute threads the writer encodes a window while its samples
// arrive, and the chunks of the window before are added meanwhile; without
// them a window is encoded once read. Every block read is encoded and its
// chunk added in input order, whatever the threads: a read that fails ends
// the run after the complete blocks read before it, an input that comes short
// after those, and an interrupt, wherever it is seen, after every complete
// block read before it.
std::optional<frontend::Ending> encodeSamples(frontend::Run& run, const frontend::FileNames& names,
                                              aud::AudWriter& writer) {
    for (;;) {
        const std::span<std::int16_t> room = writer.room();
        if (room.empty()) {
            if (writer.nextChunkBytes() == 0) break;  // every sample is in
            // The window before: room follows.
            if (auto ended = addChunks(run, names, writer)) return ended;
            continue;
        }
        const std::span<std::int16_t> stretch =
            room.first(std::min(aud::WRITER_READ_SAMPLES, room.size()));
        std::size_t got = 0;
        try {
            got = readSamples(*run.input, stretch);
        } catch (...) {
            // An interrupt or a failed read: the blocks read before it first.
            writer.stop();
            if (auto ended = addChunks(run, names, writer)) return ended;
            throw;
        }
        writer.added(got);
        if (got < stretch.size()) {
            writer.stop();
            if (auto ended = addChunks(run, names, writer)) return ended;
            platform::endIfInterrupted();
            return frontend::fatalEnding("Error: Unexpected end of file !");
        }
    }
    writer.finish();
    return addChunks(run, names, writer);
}

}  // namespace

frontend::Ending convertWavToAud(frontend::Run& run, const frontend::FileNames& names) {
    if (auto refused = frontend::openInput(run, names.inputName)) return *refused;
    frontend::InputFile& input = *run.input;
    WavSound sound;
    if (auto refused = walkToSamples(input, names.inputName, sound)) return *refused;
    const std::uint64_t samplesDeclared = (sound.dataSize & ~std::uint32_t{1}) / 2;
    // The data size is trusted as declared, but only the samples the file
    // holds decide the window and whether threads are worth their start.
    const std::uint64_t samplesThere =
        std::min(samplesDeclared,
                 (sound.fileLength - std::min(sound.fileLength, input.position())) / 2);

    if (auto refused =
            frontend::createOutput(run, names.outputName,
                                   headerBytes(aud::makeAudHeader(sound.sampleRate, 0, 0)),
                                   keptAudHeader(sound.sampleRate)))
        return *refused;
    frontend::OutputFile& output = *run.output;
    frontend::startBuffering(run);

    // A short input is one window, encoded on this thread alone.
    aud::AudWriterOptions options;
    options.sampleRate = sound.sampleRate;
    options.threads = platform::computeThreadsFor(samplesThere);
    options.windowSamples = aud::writerWindowFor(samplesThere, options.threads);
    options.expectedSamples = samplesDeclared;
    // The window's samples and codes are run buffers; the compute threads'
    // memory is not: where it cannot be had, the writer encodes on this thread.
    options.allocate = [&run](std::size_t bytes) -> std::unique_ptr<std::uint8_t[]> {
        try {
            return run.allocate(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    };
    const std::unique_ptr<aud::AudWriter> writer =
        platform::startComputeThreads([&] { return aud::AudWriter::create(options); });
    if (!writer) return frontend::noMemoryEnding();
    if (auto ended = encodeSamples(run, names, *writer)) return *ended;

    output.seek(0);
    const auto final = headerBytes(writer->header());
    output.write(final.data(), final.size());
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
    return frontend::doneEnding();
}

}  // namespace meristo
