#include "audformat/aud_file.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "audformat/aud_checks.hpp"
#include "audformat/aud_chunk_pcm.hpp"
#include "encode_kernel.hpp"

namespace aud {

namespace {

Status endOf(AudRefusal refusal) {
    switch (refusal) {
        case AudRefusal::NotAnAudFile: return Status::NotAnAudFile;
        case AudRefusal::WrongFileSize: return Status::WrongFileSize;
        case AudRefusal::NotValidAudFile: return Status::NotValidAudFile;
        case AudRefusal::UnsupportedAudFile: return Status::UnsupportedAudFile;
        case AudRefusal::EmptyAud: return Status::EmptyAud;
    }
    return Status::NotValidAudFile;  // not reached: the switch names every refusal
}

// The PCM bytes of samples, which decoding writes as bytes; turned into host
// samples at the end.
std::uint8_t* pcmOf(std::vector<std::int16_t>& samples) {
    return reinterpret_cast<std::uint8_t*>(samples.data());
}

// The chunk walk of the file after its header has passed every check.
void decodeChunks(std::span<const std::uint8_t> area, std::uint64_t maxPcmBytes, DecodeResult& r) {
    // A well-formed file decodes to 4 bytes per code byte; more is fill,
    // which grows the PCM chunk by chunk as it comes.
    const std::uint64_t expected =
        std::min<std::uint64_t>({r.header.outSize, 4 * std::uint64_t{area.size()}, maxPcmBytes});
    r.samples.reserve(static_cast<std::size_t>((expected + 1) / 2));
    AdpcmState state;
    std::size_t consumed = 0;
    std::uint64_t written = 0;
    while (consumed < area.size()) {
        const auto chunk = parseAudChunkHeader(area.subspan(consumed));
        if (!chunk) {
            r.end = Status::TruncatedChunk;
            break;
        }
        const std::size_t chunkOffset = consumed;
        consumed += AUD_CHUNK_HEADER_SIZE;
        const auto problem = checkAudChunk(*chunk);
        if (problem && endsTheFile(*problem)) {
            r.end = *problem == AudChunkProblem::WrongChunkId ? Status::WrongChunkId
                                                              : Status::ChunkTooLarge;
            break;
        }
        if (problem) {
            DecodeWarning w;
            w.kind = DecodeWarningKind::WrongChunkSize;
            w.chunkOffset = AUD_HEADER_SIZE + chunkOffset;
            w.compSize = chunk->compSize;
            w.outSize = chunk->outSize;
            r.warnings.push_back(w);
        }
        if (area.size() - consumed < chunk->compSize) {
            r.end = Status::TruncatedChunk;
            break;
        }
        const auto codes = area.subspan(consumed, chunk->compSize);
        consumed += chunk->compSize;
        if (written + chunk->outSize > maxPcmBytes) {
            r.end = Status::OutputTooLarge;
            break;
        }
        const std::size_t room = chunkPcmRoom(codes.size(), chunk->outSize);
        const std::size_t roomEnd = static_cast<std::size_t>(written) + room;
        if (r.samples.size() < (roomEnd + 1) / 2) r.samples.resize((roomEnd + 1) / 2);
        decodeChunkPcm(codes, chunk->outSize, state, {pcmOf(r.samples) + written, room});
        written += chunk->outSize;
    }
    r.pcmBytes = written;
    if (r.end == Status::Ok && written != r.header.outSize) {
        DecodeWarning w;
        w.kind = DecodeWarningKind::WrongOutputSize;
        w.pcmBytes = written;
        r.warnings.push_back(w);
    }
    r.samples.resize(static_cast<std::size_t>((written + 1) / 2));
    if (written % 2 != 0) pcmOf(r.samples)[written] = 0;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::int16_t& s : r.samples) {
            const auto u = static_cast<std::uint16_t>(s);
            s = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
        }
    }
}

}  // namespace

DecodeResult decodeFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept {
    DecodeResult r;
    if (const auto refusal = checkAudLength(file.size())) {
        r.end = endOf(*refusal);
        return r;
    }
    r.header = *parseAudHeader(file);
    if (const auto refusal = checkAudHeader(r.header, file.size())) {
        r.end = endOf(*refusal);
        return r;
    }
    // On a host of 32-bit sizes, no bound beyond what its memory can address.
    maxPcmBytes = std::min<std::uint64_t>(maxPcmBytes, std::numeric_limits<std::size_t>::max() / 4);
    try {
        decodeChunks(file.subspan(AUD_HEADER_SIZE), maxPcmBytes, r);
    } catch (const std::bad_alloc&) {
        r.end = Status::NoMemory;
        r.samples.clear();
        r.pcmBytes = 0;
    }
    return r;
}

EncodeResult encodeFile(std::span<const std::int16_t> samples, std::uint16_t sampleRate) noexcept {
    EncodeResult r;
    const std::uint64_t n = samples.size();
    const std::uint64_t blocks = (n + AUD_BLOCK_SAMPLES - 1) / AUD_BLOCK_SAMPLES;
    // An odd last block is made even: one sample more.
    const std::uint64_t coded = n + n % 2;
    if (!chunkFitsAudHeader(0, static_cast<std::size_t>(coded))) {
        r.end = Status::OutputTooLarge;
        return r;
    }
    const std::uint64_t dataSize = blocks * AUD_CHUNK_HEADER_SIZE + coded / 2;
    try {
        r.file.resize(static_cast<std::size_t>(AUD_HEADER_SIZE + dataSize));
    } catch (const std::bad_alloc&) {
        r.end = Status::NoMemory;
        return r;
    }
    const std::span<std::uint8_t> out(r.file);
    serializeAudHeader(makeAudHeader(sampleRate, static_cast<std::uint32_t>(dataSize),
                                     static_cast<std::uint32_t>(2 * coded)),
                       out);
    AdpcmState state;
    std::size_t at = AUD_HEADER_SIZE;
    for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES) {
        const std::size_t count =
            std::min<std::size_t>(AUD_BLOCK_SAMPLES, static_cast<std::size_t>(n) - p);
        std::int16_t block[AUD_BLOCK_SAMPLES];
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(p), count, block);
        std::size_t even = count;
        if (even % 2 != 0) block[even++] = block[count - 1];
        serializeAudChunkHeader(*makeAudChunkHeader(even), out.subspan(at));
        at += AUD_CHUNK_HEADER_SIZE;
        encodeUnchecked(block, even, state, &out[at]);
        at += even / 2;
    }
    return r;
}

}  // namespace aud
