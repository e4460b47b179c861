/*
 * Converts one AUD input to WAV in a loop that the reader drives: each step's event says what it
 * needs or has produced, and the loop answers before asking for the next step. Input bytes pass
 * through a local buffer into the reader, while samples are decoded in place in the output's
 * buffer. The output exists only from the Header event on, so a refused header leaves no file
 * behind. End either commits the output or discards it and turns the status into the report's
 * failure.
 */
#include "decode.hpp"

#include <array>
#include <memory>
#include <optional>

#include "toolrules/aud_messages.hpp"
#include "audformat/aud_reader.hpp"
#include "file_io.hpp"
#include "info.hpp"
#include "toolrules/paths.hpp"
#include "wavformat/wav_header.hpp"

namespace audkit {

namespace {

constexpr std::size_t READ_BYTES = 256 * 1024;
// An output's room, once made, holds the PCM of any chunk.
static_assert(OUTPUT_BUFFER_BYTES >= aud::MAX_CHUNK_PCM_ROOM);

std::array<std::uint8_t, wav::WAV_HEADER_SIZE> wavHeaderOf(std::uint32_t sampleRate,
                                                           std::uint32_t pcmBytes) {
    std::array<std::uint8_t, wav::WAV_HEADER_SIZE> bytes{};
    wav::serializeWavHeader(sampleRate, pcmBytes, bytes.data());
    return bytes;
}

}  // namespace

FileReport decodeFile(const PlannedFile& file, bool replace) {
    FileReport report;
    Input input(file.input);
    aud::AudReaderOptions options;
    // A pipe has no length, so the reader is told that it is unknown.
    options.fileLength = input.length().value_or(aud::UNKNOWN_LENGTH);
    aud::AudReader reader(options);
    const auto buffer = std::make_unique<std::uint8_t[]>(READ_BYTES);
    std::optional<Output> output;  // made once the header passed its checks

    for (;;) {
        // Each chunk is decoded straight into the output's buffer, once there
        // is one (before it, no chunk comes).
        const aud::AudStep step = reader.next(output ? output->room() : std::span<std::uint8_t>{});
        switch (step.event) {
            case aud::AudEvent::NeedInput: {
                // The end of the input, or a piece refused for want of memory:
                // the reader's next step says which.
                const std::size_t got = input.read({buffer.get(), READ_BYTES});
                if (!got || reader.feed({buffer.get(), got}) != aud::Status::Ok) reader.endInput();
                break;
            }
            case aud::AudEvent::Header: {
                if (file.makeParents) fs::create_directories(toPath(file.output).parent_path());
                output.emplace(file.output, replace);
                const aud::AudHeader& header = reader.header();
                // Told before any flush, since expect() does nothing once bytes have left the
                // buffer. The sum is made in 64 bits because outSize can come near the 32-bit
                // limit.
                output->expect(wav::WAV_HEADER_SIZE + std::uint64_t{header.outSize});
                output->write(wavHeaderOf(header.sampleRate, header.outSize));
                break;
            }
            case aud::AudEvent::Warning:
                report.warnings.push_back(readerWarningText(step.warning, reader.header().outSize));
                // The WAV header was written from the declared size, so a wrong one is replaced:
                // if 1000 bytes were declared and the reader counted 800, the start is rewritten
                // with 800. The second warning is added only when rewriteStart() returns false.
                if (step.warning.kind == aud::DecodeWarningKind::WrongOutputSize &&
                    !output->rewriteStart(
                        wavHeaderOf(reader.header().sampleRate,
                                    static_cast<std::uint32_t>(reader.pcmBytes()))))
                    report.warnings.push_back(
                        "standard output cannot go back to correct the WAV header");
                break;
            // The samples already lie in the buffer that room() gave; this only counts them in.
            case aud::AudEvent::Pcm: output->wrote(step.pcm.size()); break;
            case aud::AudEvent::NeedRoom: output->makeRoom(step.roomNeeded); break;
            case aud::AudEvent::End:
                if (step.event == aud::AudEvent::End && step.status == aud::Status::Ok) {
                    output->commit();
                    return report;
                }
                if (output) output->discard();
                report.ok = false;
                // The input is opened again by name to choose the message, and only after a header
                // refusal. Standard input cannot be reopened, so it gets the reader's reason.
                report.failure =
                    aud::isHeaderRefusal(step.status) && kindOfFile(file.input) == FileKind::Sound
                        ? "not an AUD file (use audkit encode)"
                        : readerEndReason(step);
                return report;
        }
    }
}

}  // namespace audkit
