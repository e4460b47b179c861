#include "encode.hpp"

#include <array>
#include <memory>

#include "audformat/aud_writer.hpp"
#include "audformat/status.hpp"
#include "file_io.hpp"
#include "info.hpp"
#include "platform/threads.hpp"
#include "platform/interrupt.hpp"
#include "toolrules/paths.hpp"
#include "sound_source.hpp"
#include "toolrules/wav_messages.hpp"

namespace audkit {

namespace {

// The encoder's threads, the caller's included, beside a source that comes at
// a decoder's pace: more only wait for its samples, and slow it down.
constexpr unsigned PACED_THREADS = 2;

// The chunks are taken straight into the output's buffer, which holds any.
static_assert(OUTPUT_BUFFER_BYTES >= aud::MAX_WRITER_CHUNK_BYTES);

std::array<std::uint8_t, aud::AUD_HEADER_SIZE> headerBytes(const aud::AudHeader& header) {
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> bytes{};
    aud::serializeAudHeader(header, bytes.data());
    return bytes;
}

}  // namespace

FileReport encodeFile(const PlannedFile& file, bool replace, unsigned threads,
                      const SoundShape& shape) {
    FileReport report;
    Input input(file.input);
    std::unique_ptr<SoundSource> source;
    try {
        source = openSoundSource(input, file.input, shape);
    } catch (const FileError&) {
        if (kindOfFile(file.input) == FileKind::Aud)
            throw FileError("an AUD file (use audkit decode)");
        throw;
    }
    const std::uint64_t expected = source->declaredSamples.value_or(aud::UNKNOWN_LENGTH);

    aud::AudWriterOptions options;
    options.sampleRate = source->sampleRate;
    if (source->declaredSamples)
        options.threads = std::max(1u, std::min(threads, platform::computeThreadsFor(expected)));
    if (source->paced) options.threads = std::min(options.threads, PACED_THREADS);
    options.windowSamples = aud::writerWindowFor(expected, options.threads);
    const std::unique_ptr<aud::AudWriter> writer =
        platform::startComputeThreads([&] { return aud::AudWriter::create(options); });
    if (!writer) throw FileError("out of memory");

    if (file.makeParents) fs::create_directories(toPath(file.output).parent_path());
    Output output(file.output, replace);
    // A known count gives the final header first, for an output that cannot seek.
    aud::AudHeader provisional = writer->header();
    if (aud::AudHeader known;
        source->declaredSamples &&
        aud::audHeaderFor(source->sampleRate, expected, known) == aud::Status::Ok)
        provisional = known;
    output.write(headerBytes(provisional));

    const auto takeChunks = [&] {
        while (const std::size_t next = writer->nextChunkBytes()) {
            output.makeRoom(next);
            output.wrote(writer->take(output.room()));
        }
    };
    // The chunks of a window are taken once the next one is full, while the
    // threads still encode its last samples: taken sooner, their writes would
    // keep the samples of the next window from the threads, which wait.
    bool ended = false;
    for (;;) {
        std::span<std::int16_t> room = writer->room();
        if (room.empty()) {
            // With every chunk taken, no room means the samples expected are
            // in, or the file passed the header's 32 bits.
            if (writer->nextChunkBytes() == 0) break;
            takeChunks();
            continue;
        }
        room = room.first(std::min(room.size(), aud::WRITER_READ_SAMPLES));
        platform::endIfInterrupted();
        const std::size_t got = source->read(room);
        writer->added(got);
        if (got < room.size()) {
            ended = true;
            break;
        }
    }
    const std::uint64_t added = writer->samplesAdded();
    // A sound that ends before the count its file declares converts up to
    // its end, from a file as from a pipe.
    if (ended && source->declaredSamples && added < expected) {
        report.warnings.push_back(cutDataWarning(expected, added));
    }
    writer->finish();
    takeChunks();
    if (added == 0) report.warnings.push_back(NO_SAMPLES_NOTE);
    // As sox says it: the samples that went past the rails of 16 bits.
    if (source->clipped > 0)
        report.warnings.push_back("clipped " + std::to_string(source->clipped) +
                                  (source->clipped == 1 ? " sample" : " samples"));
    if (writer->status() != aud::Status::Ok) {
        output.discard();
        return failedWith(aud::statusText(writer->status()));
    }
    const aud::AudHeader header = writer->header();
    if (!(header == provisional) && !output.rewriteStart(headerBytes(header)))
        report.warnings.push_back("standard output cannot go back to correct the AUD header");
    output.commit();
    return report;
}

}  // namespace audkit
