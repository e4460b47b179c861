#include "tolvane/aud_to_wav.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "audformat/aud_reader.hpp"
#include "audformat/aud_records.hpp"
#include "frontend/fatal.hpp"
#include "platform/interrupt.hpp"
#include "frontend/open_files.hpp"
#include "platform/threads.hpp"
#include "tolvane/aud_messages.hpp"
#include "wavformat/wav_header.hpp"

namespace tolvane {

namespace {

using frontend::Run;
using wav::serializeWavHeader;
using wav::WAV_HEADER_SIZE;

// The output's buffer holds the PCM of any chunk, decoded straight into it.
static_assert(frontend::OutputFile::BUFFER_SIZE >= aud::MAX_CHUNK_PCM_ROOM);

std::array<std::uint8_t, WAV_HEADER_SIZE> wavHeader(std::uint32_t sampleRate,
                                                    std::uint32_t pcmBytes) {
    std::array<std::uint8_t, WAV_HEADER_SIZE> bytes;
    serializeWavHeader(sampleRate, pcmBytes, bytes.data());
    return bytes;
}

// How the stream's ending ends the run, in tolvane's words.
Ending endingOf(const frontend::FileNames& names, aud::Status status) {
    return endingFor(status, names.inputName, names.outputName);
}

// The 12-byte header, read on its own before the run has buffers, up to its
// check: the file is refused before an output exists.
// The reader's refusal, if any.
std::optional<aud::Status> checkHeader(Run& run, aud::AudReader& reader) {
    aud::AudStep step = reader.next();
    std::uint8_t bytes[aud::AUD_HEADER_SIZE];
    if (step.event == aud::AudEvent::NeedInput) {
        run.input->readExact(bytes, sizeof bytes);
        // A piece the reader refuses (it has no memory) ends its input: its next step says why.
        if (reader.feed(bytes) != aud::Status::Ok) reader.endInput();
        step = reader.next();
    }
    if (step.event != aud::AudEvent::Header) return step.status;
    return std::nullopt;
}

// Where the reader decodes the next chunk: the room the output's buffer has
// left. An empty room would have the reader decode into its own, so a buffer
// that is exactly full gives a byte of scratch instead: no chunk with PCM
// fits in it, so the reader asks for room, and the buffer is passed on, only
// once the chunk's codes are read, as when it has some room left.
std::span<std::uint8_t> roomIn(frontend::OutputFile& output) {
    static std::uint8_t scratch;
    const std::span<std::uint8_t> room = output.freeRoom();
    return room.empty() ? std::span<std::uint8_t>{&scratch, 1} : room;
}

// What an interrupted run's output holds: the header and the PCM of every
// chunk decoded before the interrupt.
frontend::HeaderForLength keptWavHeader(std::uint32_t sampleRate) {
    static_assert(WAV_HEADER_SIZE <= frontend::OutputHeader::ROOM);
    return [sampleRate](std::uint64_t length) {
        frontend::OutputHeader header;
        serializeWavHeader(sampleRate, static_cast<std::uint32_t>(length - WAV_HEADER_SIZE),
                           header.bytes.data());
        header.size = WAV_HEADER_SIZE;
        return header;
    };
}

}  // namespace

// One loop over the reader: it is fed the input's buffer as it is read, and
// each chunk's PCM is decoded straight into the output's buffer, whole, so
// that every chunk before an end, and none after it, is in the file when the
// end reports.
Ending convertAudToWav(Run& run, const frontend::FileNames& names) {
    if (auto refused = frontend::openInput(run, names.inputName)) return *refused;
    frontend::InputFile& input = *run.input;
    aud::AudReaderOptions options;
    options.fileLength = input.length();
    aud::AudReader reader(options);
    if (const auto refusal = checkHeader(run, reader)) return endingOf(names, *refusal);
    const aud::AudHeader header = reader.header();

    if (auto refused = frontend::createOutput(run, names.outputName,
                                              wavHeader(header.sampleRate, header.outSize),
                                              keptWavHeader(header.sampleRate)))
        return *refused;
    frontend::OutputFile& output = *run.output;
    frontend::startBuffering(run);
    // A chunk whose codes the input's buffer cuts is gathered here.
    const auto recordRoom = run.allocate(aud::MAX_AUD_RECORD_BYTES);
    // Taken before the first chunk by a reader that read the header: never refused.
    if (reader.setRecordRoom({recordRoom.get(), aud::MAX_AUD_RECORD_BYTES}) != aud::Status::Ok)
        throw std::logic_error("the AUD reader refused the room for a record");
    // A large file's output is written behind on a thread of its own; the
    // chunks are decoded here as they are read, in either case.
    if (platform::takesWriterThread(4ull * header.dataSize))
        output.startWritingBehind(run.allocate(platform::WRITER_BUFFER_BYTES),
                                  run.allocate(platform::WRITER_BUFFER_BYTES),
                                  platform::WRITER_BUFFER_BYTES);

    const std::uint64_t chunkAreaEnd = aud::AUD_HEADER_SIZE + std::uint64_t{header.dataSize};
    bool atChunkStart = true;
    for (;;) {
        // An interrupt is seen once per chunk, before the next one is read.
        if (atChunkStart && reader.bytesTaken() < chunkAreaEnd) platform::endIfInterrupted();
        const aud::AudStep step = reader.next(roomIn(output));
        atChunkStart = step.event == aud::AudEvent::Pcm;
        switch (step.event) {
            case aud::AudEvent::NeedInput: {
                const auto bytes = input.takeBuffered();
                // Empty, or refused for want of memory: the input ends, and the
                // reader's next step says why.
                if (bytes.empty() || reader.feed(bytes) != aud::Status::Ok) reader.endInput();
                break;
            }
            case aud::AudEvent::Warning:
                if (step.warning.kind == aud::DecodeWarningKind::WrongChunkSize) {
                    frontend::say(run, chunkSizeWarning(names.inputName, step.warning.compSize,
                                                        step.warning.outSize));
                } else {
                    frontend::say(run, outputSizeWarning(names.inputName));
                    output.seek(0);
                    const auto corrected =
                        wavHeader(header.sampleRate,
                                  static_cast<std::uint32_t>(step.warning.pcmBytes));
                    output.write(corrected.data(), corrected.size());
                }
                break;
            case aud::AudEvent::NeedRoom: output.reserve(step.roomNeeded); break;
            case aud::AudEvent::Pcm: output.commit(step.pcm.size()); break;
            case aud::AudEvent::Header: break;  // not again
            case aud::AudEvent::End:
                if (step.status != aud::Status::Ok) return endingOf(names, step.status);
                frontend::say(run, "Done.");
                frontend::closeFiles(run);
                return frontend::doneEnding();
        }
    }
}

}  // namespace tolvane
