// The C interface of audformat.h over the C++ calls.

#include "audformat.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/aud_file.hpp"

namespace {

aud_status statusOf(aud::Status status) { return static_cast<aud_status>(status); }

aud_status statusOf(aud::DecodeEnd end) {
    switch (end) {
        case aud::DecodeEnd::Done: return AUD_OK;
        case aud::DecodeEnd::NotAnAudFile: return AUD_ERROR_NOT_AN_AUD_FILE;
        case aud::DecodeEnd::WrongFileSize: return AUD_ERROR_WRONG_FILE_SIZE;
        case aud::DecodeEnd::NotValidAudFile: return AUD_ERROR_NOT_VALID_AUD_FILE;
        case aud::DecodeEnd::UnsupportedAudFile: return AUD_ERROR_UNSUPPORTED_AUD_FILE;
        case aud::DecodeEnd::EmptyAud: return AUD_ERROR_EMPTY_AUD;
        case aud::DecodeEnd::WrongChunkId: return AUD_ERROR_WRONG_CHUNK_ID;
        case aud::DecodeEnd::ChunkTooLarge: return AUD_ERROR_CHUNK_TOO_LARGE;
        case aud::DecodeEnd::TruncatedChunk: return AUD_ERROR_TRUNCATED_CHUNK;
        case aud::DecodeEnd::OutputTooLarge: return AUD_ERROR_OUTPUT_TOO_LARGE;
        case aud::DecodeEnd::NoMemory: return AUD_ERROR_NO_MEMORY;
    }
    return AUD_ERROR_NO_MEMORY;  // not reached: the switch names every ending
}

// A count of the caller's that fits this host's memory, or none.
bool fitsMemory(std::uint64_t count) {
    return count <= std::numeric_limits<std::size_t>::max() / 4;
}

aud::AdpcmState stateOf(const aud_state& s) { return {s.step_index, s.predictor}; }

void store(aud_state& s, const aud::AdpcmState& state) {
    s.step_index = state.stepIndex;
    s.predictor = state.predictor;
}

template <typename T>
T* copyOut(const T* from, std::size_t count) {
    if (count == 0) return nullptr;
    auto* to = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (to != nullptr) std::memcpy(to, from, count * sizeof(T));
    return to;
}

}  // namespace

extern "C" {

const char* aud_strerror(aud_status status) {
    switch (status) {
        case AUD_OK: return "no error";
        case AUD_ERROR_INVALID_STATE: return "coding state out of range";
        case AUD_ERROR_BUFFER_TOO_SHORT: return "buffer too short";
        case AUD_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case AUD_ERROR_NOT_AN_AUD_FILE: return "not an AUD file";
        case AUD_ERROR_WRONG_FILE_SIZE: return "wrong file size";
        case AUD_ERROR_NOT_VALID_AUD_FILE: return "not a valid AUD file";
        case AUD_ERROR_UNSUPPORTED_AUD_FILE: return "unsupported AUD file";
        case AUD_ERROR_EMPTY_AUD: return "empty AUD";
        case AUD_ERROR_WRONG_CHUNK_ID: return "wrong chunk ID";
        case AUD_ERROR_CHUNK_TOO_LARGE: return "chunk too large";
        case AUD_ERROR_TRUNCATED_CHUNK: return "chunk runs past the end of the file";
        case AUD_ERROR_OUTPUT_TOO_LARGE: return "output too large";
        case AUD_ERROR_NO_MEMORY: return "out of memory";
        default: return "unknown status";
    }
}

aud_status aud_decode_chunk(const uint8_t* codes, uint64_t code_count, aud_state* state,
                            int16_t* samples, uint64_t sample_room) {
    if (state == nullptr || (codes == nullptr && code_count != 0) ||
        (samples == nullptr && sample_room != 0) || !fitsMemory(code_count) ||
        !fitsMemory(sample_room))
        return AUD_ERROR_INVALID_ARGUMENT;
    aud::AdpcmState s = stateOf(*state);
    const aud::Status status =
        aud::decodeChunk(std::span{codes, static_cast<std::size_t>(code_count)}, s,
                         std::span{samples, static_cast<std::size_t>(sample_room)});
    if (status == aud::Status::Ok) store(*state, s);
    return statusOf(status);
}

aud_status aud_encode_block(const int16_t* samples, uint64_t sample_count, aud_state* state,
                            uint8_t* codes, uint64_t code_room) {
    if (state == nullptr || (samples == nullptr && sample_count != 0) ||
        (codes == nullptr && code_room != 0) || !fitsMemory(sample_count) || !fitsMemory(code_room))
        return AUD_ERROR_INVALID_ARGUMENT;
    aud::AdpcmState s = stateOf(*state);
    const aud::Status status =
        aud::encodeBlock(std::span{samples, static_cast<std::size_t>(sample_count)}, s,
                         std::span{codes, static_cast<std::size_t>(code_room)});
    if (status == aud::Status::Ok) store(*state, s);
    return statusOf(status);
}

aud_status aud_decode_file(const uint8_t* bytes, uint64_t size, uint64_t max_pcm_bytes,
                           aud_decoded* out) {
    if (out == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *out = aud_decoded{};
    if ((bytes == nullptr && size != 0) || !fitsMemory(size)) return AUD_ERROR_INVALID_ARGUMENT;
    const aud::DecodeResult r =
        aud::decodeFile(std::span{bytes, static_cast<std::size_t>(size)},
                        max_pcm_bytes == 0 ? aud::MAX_PCM_BYTES : max_pcm_bytes);
    aud_decoded d{};
    d.sample_rate = r.header.sampleRate;
    d.announced_pcm_bytes = r.header.outSize;
    d.pcm_bytes = r.pcmBytes;
    d.sample_count = r.samples.size();
    d.samples = copyOut(r.samples.data(), r.samples.size());
    d.warning_count = r.warnings.size();
    if (!r.warnings.empty()) {
        d.warnings = static_cast<aud_warning*>(std::calloc(r.warnings.size(), sizeof(aud_warning)));
        if (d.warnings != nullptr) {
            for (std::size_t i = 0; i < r.warnings.size(); ++i) {
                const aud::DecodeWarning& w = r.warnings[i];
                d.warnings[i].kind = static_cast<int32_t>(w.kind);
                d.warnings[i].comp_size = w.compSize;
                d.warnings[i].out_size = w.outSize;
                d.warnings[i].chunk_offset = w.chunkOffset;
                d.warnings[i].pcm_bytes = w.pcmBytes;
            }
        }
    }
    if ((d.sample_count != 0 && d.samples == nullptr) ||
        (d.warning_count != 0 && d.warnings == nullptr)) {
        aud_decoded_free(&d);
        return AUD_ERROR_NO_MEMORY;
    }
    *out = d;
    return statusOf(r.end);
}

void aud_decoded_free(aud_decoded* decoded) {
    if (decoded == nullptr) return;
    std::free(decoded->samples);
    std::free(decoded->warnings);
    *decoded = aud_decoded{};
}

aud_status aud_encode_file(const int16_t* samples, uint64_t sample_count, uint16_t sample_rate,
                           uint8_t** file, uint64_t* file_size) {
    if (file == nullptr || file_size == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *file = nullptr;
    *file_size = 0;
    if ((samples == nullptr && sample_count != 0) || !fitsMemory(sample_count))
        return AUD_ERROR_INVALID_ARGUMENT;
    const aud::EncodeResult r =
        aud::encodeFile(std::span{samples, static_cast<std::size_t>(sample_count)}, sample_rate);
    if (r.end == aud::EncodeEnd::OutputTooLarge) return AUD_ERROR_OUTPUT_TOO_LARGE;
    if (r.end == aud::EncodeEnd::NoMemory) return AUD_ERROR_NO_MEMORY;
    *file = copyOut(r.file.data(), r.file.size());
    if (*file == nullptr) return AUD_ERROR_NO_MEMORY;
    *file_size = r.file.size();
    return AUD_OK;
}

void aud_free(void* buffer) { std::free(buffer); }

}  // extern "C"
