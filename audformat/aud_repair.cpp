// What a repair keeps of an AUD file, chunk by chunk (audformat.h, Repair):
// the chunks as the file holds them, a damaged chunk header mended where its
// sizes lead on to a sound one, and the codes of a cut last chunk.

#include <algorithm>
#include <cstring>
#include <span>

#include "audformat.h"
#include "aud_rules.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/aud_writer.hpp"

static_assert(sizeof(aud_repair) == 64);
static_assert(AUD_REPAIR_WINDOW == 2 * aud::AUD_CHUNK_HEADER_SIZE + 0xFFFF);

namespace {

using aud::AudChunkHeader;
using aud::Status;

constexpr std::uint64_t CHUNK_HEADER = aud::AUD_CHUNK_HEADER_SIZE;

aud_status statusOf(Status status) { return static_cast<aud_status>(status); }

// A chunk header a walk can go on from: its id and its outSize sound.
bool soundChunkHeader(const AudChunkHeader& chunk) {
    return aud::checkChunk(chunk).ending == Status::Ok;
}

// The header over the chunks kept so far and the sizes they would come to
// with another chunk: false, with nothing changed, past the header's 32 bits.
bool setFileHeader(aud_repair& r, std::uint64_t dataSize, std::uint64_t pcmBytes) {
    const std::uint16_t rate =
        static_cast<std::uint16_t>(r.file_header[0] | (r.file_header[1] << 8));
    aud::AudHeader header;
    if (aud::audHeaderForChunks(rate, dataSize, pcmBytes, header) != Status::Ok) return false;
    r.data_size = dataSize;
    r.pcm_bytes = pcmBytes;
    aud::serializeAudHeader(header, r.file_header);
    return true;
}

void end(aud_repair& r, Status reason) {
    r.action = AUD_REPAIR_END;
    r.reason = statusOf(reason);
    r.comp_size = r.out_size = 0;
    std::memset(r.chunk_header, 0, sizeof r.chunk_header);
}

// Takes chunk (its codes at offset + 8 on, compSize of them) into the file kept.
void keep(aud_repair& r, int action, Status reason, const AudChunkHeader& chunk) {
    if (!setFileHeader(r, r.data_size + CHUNK_HEADER + chunk.compSize,
                       r.pcm_bytes + chunk.outSize)) {
        end(r, Status::OutputTooLarge);
        return;
    }
    r.action = action;
    r.reason = statusOf(reason);
    r.chunk_offset = r.offset;
    r.comp_size = chunk.compSize;
    r.out_size = chunk.outSize;
    aud::serializeAudChunkHeader(chunk, r.chunk_header);
}

}  // namespace

extern "C" {

aud_status aud_repair_start(const uint8_t* bytes, uint64_t size, uint64_t file_length,
                            aud_repair* repair) {
    if (repair == nullptr || (bytes == nullptr && size != 0) ||
        size < std::min<std::uint64_t>(file_length, aud::AUD_HEADER_SIZE))
        return AUD_ERROR_INVALID_ARGUMENT;
    aud_repair& r = *repair;
    r = aud_repair{};
    if (const Status s = aud::checkLength(file_length); s != Status::Ok) {
        end(r, s);
        r.offset = file_length;
        return AUD_OK;
    }
    const aud::AudHeader header = aud::parseAudHeader(bytes);
    r.file_header[0] = bytes[0];
    r.file_header[1] = bytes[1];
    // Sizes 0: always within the header's 32 bits.
    if (!setFileHeader(r, 0, 0)) return AUD_ERROR_INVALID_ARGUMENT;
    if (const Status s = aud::checkCoding(header); s != Status::Ok) {
        end(r, s);
        return AUD_OK;
    }
    r.offset = aud::AUD_HEADER_SIZE;
    r.action = AUD_REPAIR_KEEP;  // the header: the walk goes on
    r.reason = AUD_OK;
    return AUD_OK;
}

aud_status aud_repair_next(const uint8_t* bytes, uint64_t size, uint64_t file_length,
                           aud_repair* repair) {
    if (repair == nullptr || (bytes == nullptr && size != 0)) return AUD_ERROR_INVALID_ARGUMENT;
    aud_repair& r = *repair;
    if (r.action == AUD_REPAIR_END) return AUD_OK;
    if (r.offset > file_length ||
        size < std::min<std::uint64_t>(file_length - r.offset, AUD_REPAIR_WINDOW))
        return AUD_ERROR_INVALID_ARGUMENT;
    const std::uint64_t left = file_length - r.offset;
    if (left < CHUNK_HEADER) {
        end(r, left == 0 ? Status::Ok : Status::TruncatedChunk);
        return AUD_OK;
    }
    AudChunkHeader chunk = aud::parseAudChunkHeader(bytes);
    const std::uint64_t codesThere = left - CHUNK_HEADER;
    const aud::ChunkCheck check = aud::checkChunk(chunk);
    if (check.ending == Status::Ok) {
        if (chunk.compSize <= codesThere) {
            keep(r, AUD_REPAIR_KEEP, Status::Ok, chunk);
            if (r.action == AUD_REPAIR_KEEP) r.offset += CHUNK_HEADER + chunk.compSize;
            return AUD_OK;
        }
        if (codesThere == 0) {
            end(r, Status::TruncatedChunk);
            return AUD_OK;
        }
        // The codes there are still decode as they would have: only the
        // chunk's end is lost.
        const auto kept = static_cast<std::uint16_t>(codesThere);
        chunk.outSize =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(chunk.outSize, 4u * kept));
        chunk.compSize = kept;
        keep(r, AUD_REPAIR_SHORTEN, Status::TruncatedChunk, chunk);
        if (r.action == AUD_REPAIR_SHORTEN) r.offset = file_length;
        return AUD_OK;
    }
    // A damaged header: its compSize is trusted only where it leads exactly
    // to the file's end or to a sound chunk header.
    const std::uint64_t after = CHUNK_HEADER + chunk.compSize;
    const bool leadsOn =
        after == left ||
        (after + CHUNK_HEADER <= left &&
         soundChunkHeader(aud::parseAudChunkHeader(bytes + static_cast<std::size_t>(after))));
    if (!leadsOn) {
        end(r, check.ending);
        return AUD_OK;
    }
    chunk.id = aud::AUD_CHUNK_ID;
    if (chunk.outSize > aud::MAX_CHUNK_OUT_SIZE) {
        if (4u * chunk.compSize > aud::MAX_CHUNK_OUT_SIZE) {
            r.action = AUD_REPAIR_DROP;
            r.reason = statusOf(check.ending);
            r.chunk_offset = r.offset;
            r.comp_size = chunk.compSize;
            r.out_size = chunk.outSize;
            aud::serializeAudChunkHeader(aud::parseAudChunkHeader(bytes), r.chunk_header);
            r.offset += after;
            return AUD_OK;
        }
        chunk.outSize = static_cast<std::uint16_t>(4u * chunk.compSize);
    }
    keep(r, AUD_REPAIR_MEND, check.ending, chunk);
    if (r.action == AUD_REPAIR_MEND) r.offset += after;
    return AUD_OK;
}

}  // extern "C"
