#include "toolrules/aud_scan.hpp"

#include <array>
#include <memory>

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

// One reading of the file by the library's reader, the header given first;
// asFound: its chunks as the file holds them, whatever its header's sizes.
Pass readThrough(const ScanInput& input, std::span<const std::uint8_t> header,
                 std::uint64_t fileLength, bool asFound) {
    Pass pass;
    aud::AudReaderOptions options;
    options.fileLength = fileLength;
    options.decode = false;  // what the chunks hold, not their sound
    options.chunksAsFound = asFound;
    aud::AudReader reader(options);
    const auto buffer = std::make_unique<std::uint8_t[]>(READ_BYTES);
    std::uint64_t fed = header.size();
    // A piece the reader refuses (it has no memory) ends its input: its next step says why.
    if (reader.feed(header) != aud::Status::Ok) reader.endInput();
    for (;;) {
        const aud::AudStep step = reader.next();
        switch (step.event) {
            case aud::AudEvent::NeedInput: {
                std::size_t want = READ_BYTES;
                if (fileLength != aud::UNKNOWN_LENGTH)
                    want = static_cast<std::size_t>(
                        std::min<std::uint64_t>(want, fileLength - std::min(fileLength, fed)));
                const std::size_t got = want ? input.read({buffer.get(), want}) : 0;
                fed += got;
                if (!got || reader.feed({buffer.get(), got}) != aud::Status::Ok) reader.endInput();
                break;
            }
            case aud::AudEvent::Warning: pass.warnings.push_back(step.warning); break;
            case aud::AudEvent::Pcm:
                ++pass.chunks;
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

bool looksLikeAud(std::span<const std::uint8_t> first, std::optional<std::uint64_t> length) {
    if (first.size() < aud::AUD_HEADER_SIZE) return false;
    // The reader's own rules for the flags and type: a header they refuse
    // as not valid is no AUD header (an unsupported coding still is one).
    aud::AudReaderOptions options;
    options.decode = false;
    options.chunksAsFound = true;
    aud::AudReader reader(options);
    if (reader.feed(first.first(aud::AUD_HEADER_SIZE)) != aud::Status::Ok) return false;
    const aud::AudStep step = reader.next();
    if (step.event == aud::AudEvent::End && step.status != aud::Status::UnsupportedAudFile)
        return false;
    const aud::AudHeader header = aud::parseAudHeader(first.data());
    if (length && *length == aud::AUD_HEADER_SIZE + std::uint64_t{header.dataSize}) return true;
    return first.size() >= aud::AUD_HEADER_SIZE + aud::AUD_CHUNK_HEADER_SIZE &&
           aud::parseAudChunkHeader(first.data() + aud::AUD_HEADER_SIZE).id == aud::AUD_CHUNK_ID;
}

bool consistent(const AudScan& scan) {
    return converts(scan) && scan.header.dataSize == scan.chunkBytes &&
           scan.header.outSize == scan.pcmBytes;
}

AudScan scanAud(const ScanInput& input) {
    AudScan scan;
    scan.fileLength = input.length;
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> headerBytes{};
    std::size_t got = 0;
    while (got < headerBytes.size()) {
        const std::size_t more = input.read(std::span(headerBytes).subspan(got));
        if (more == 0) break;
        got += more;
    }
    if (got == headerBytes.size()) scan.header = aud::parseAudHeader(headerBytes.data());
    const std::uint64_t length = scan.fileLength.value_or(aud::UNKNOWN_LENGTH);

    Pass pass = readThrough(input, {headerBytes.data(), got}, length, false);
    scan.verdict = scan.chunksEnd = pass.end;
    if (pass.end.status != aud::Status::WrongFileSize || !scan.fileLength) {
        scan.warnings = std::move(pass.warnings);
        scan.chunks = pass.chunks;
        scan.chunkBytes = pass.chunkBytes;
        scan.pcmBytes = pass.pcmBytes;
        return scan;
    }
    // tolvane refuses the file for its size (an encode cut short, a header of
    // sizes 0): the chunks are read again as the file holds them. The header's
    // outSize says nothing of them, so only the chunks' own warnings are kept.
    scan.readAsFound = true;
    input.seek(aud::AUD_HEADER_SIZE);
    pass = readThrough(input, headerBytes, length, true);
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
