/*
 * Reads an AUD input from front to back through the library's reader, with decoding off, and
 * gathers what the header claims and what the chunks hold. scanAud takes the header bytes itself
 * and hands them to readThrough, which feeds them first and then the rest, so nothing is read
 * twice. Where the file's length and the header's data size disagree, the chunks are read under a
 * header with another size, while the verdict stays WrongFileSize.
 */
#include "aud_scan.hpp"

#include <array>
#include <memory>

#include "interrupts.hpp"

namespace audkit {

namespace {

constexpr std::size_t READ_BYTES = 256 * 1024;

struct Pass {
    aud::AudStep end;
    std::vector<aud::DecodeWarning> warnings;
    std::uint64_t chunks = 0;
    std::uint64_t chunkBytes = 0;
    std::uint64_t pcmBytes = 0;
};

// One reading of the file by the library's reader, the header given first.
Pass readThrough(Input& input, std::span<const std::uint8_t> header, std::uint64_t fileLength) {
    Pass pass;
    aud::AudReaderOptions options;
    options.fileLength = fileLength;
    options.decode = false;  // what the chunks hold, not their sound
    aud::AudReader reader(options);
    const auto buffer = std::make_unique<std::uint8_t[]>(READ_BYTES);
    std::uint64_t fed = header.size();
    reader.feed(header);
    for (;;) {
        const aud::AudStep step = reader.next();
        switch (step.event) {
            case aud::AudEvent::NeedInput: {
                stopIfInterrupted();
                std::size_t want = READ_BYTES;
                // Asks for no more than the known length leaves: with 300000 bytes in all and
                // 280000 fed, want is 20000. The inner min keeps the subtraction from wrapping; at
                // 0 left, nothing is read and the input is ended.
                if (fileLength != aud::UNKNOWN_LENGTH)
                    want = static_cast<std::size_t>(
                        std::min<std::uint64_t>(want, fileLength - std::min(fileLength, fed)));
                const std::size_t got = want ? input.read({buffer.get(), want}) : 0;
                fed += got;
                if (got)
                    reader.feed({buffer.get(), got});
                else
                    reader.endInput();
                break;
            }
            case aud::AudEvent::Warning: pass.warnings.push_back(step.warning); break;
            case aud::AudEvent::Pcm:
                ++pass.chunks;
                // Set, not added to: the end of the latest chunk, less the file header, already
                // covers every chunk before it.
                pass.chunkBytes = step.offset + aud::AUD_CHUNK_HEADER_SIZE + step.chunk.compSize -
                                  aud::AUD_HEADER_SIZE;
                pass.pcmBytes += step.chunk.outSize;
                break;
            case aud::AudEvent::Header:
            case aud::AudEvent::NeedRoom: break;
            case aud::AudEvent::End: pass.end = step; return pass;
        }
    }
}

}  // namespace

// The header compared is the one in the file, even when the chunks were read under another size.
bool consistent(const AudScan& scan) {
    return converts(scan) && scan.header.dataSize == scan.chunkBytes &&
           scan.header.outSize == scan.pcmBytes;
}

AudScan scanAud(Input& input) {
    AudScan scan;
    scan.fileLength = input.length();
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> headerBytes{};
    const std::size_t got = input.readFull(headerBytes);
    if (got == headerBytes.size()) scan.header = aud::parseAudHeader(headerBytes.data());
    const std::uint64_t length = scan.fileLength.value_or(aud::UNKNOWN_LENGTH);

    // The order of the tests matters: the length is dereferenced only once it is known, and
    // dataSize is compared only when a full header was parsed.
    const bool sizeMatches = !scan.fileLength || got < headerBytes.size() ||
                             *scan.fileLength - aud::AUD_HEADER_SIZE == scan.header.dataSize;
    if (sizeMatches) {
        Pass pass = readThrough(input, {headerBytes.data(), got}, length);
        scan.verdict = scan.chunksEnd = pass.end;
        scan.warnings = std::move(pass.warnings);
        scan.chunks = pass.chunks;
        scan.chunkBytes = pass.chunkBytes;
        scan.pcmBytes = pass.pcmBytes;
        return scan;
    }
    // tolvane refuses the file for its size; the chunks are read as if the
    // header said the bytes there are (as far as 32 bits hold them).
    scan.verdict.event = aud::AudEvent::End;
    scan.verdict.status = aud::Status::WrongFileSize;
    scan.readAsFound = true;
    aud::AudHeader asFound = scan.header;
    // A length past 32 bits is cut to 0xFFFFFFFF, and the length given to readThrough is built
    // from the same cut value, so header and length agree in this reading.
    asFound.dataSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*scan.fileLength - aud::AUD_HEADER_SIZE, 0xFFFFFFFFu));
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> asFoundBytes{};
    aud::serializeAudHeader(asFound, asFoundBytes.data());
    Pass pass = readThrough(input, asFoundBytes, aud::AUD_HEADER_SIZE + asFound.dataSize);
    scan.chunksEnd = pass.end;
    for (const aud::DecodeWarning& warning : pass.warnings)
        if (warning.kind == aud::DecodeWarningKind::WrongChunkSize)
            scan.warnings.push_back(warning);
    scan.chunks = pass.chunks;
    scan.chunkBytes = pass.chunkBytes;
    scan.pcmBytes = pass.pcmBytes;
    return scan;
}

}  // namespace audkit
