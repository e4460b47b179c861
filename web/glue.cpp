// The page's calls into the library, for the Web Worker (web/worker.js) and
// for the Node checks: a whole file in memory in, the converted file and what
// audkit says of it out. Each call leaves its result here, in memory of the
// module, until the next call: the caller copies what it keeps.
//
// Decoding runs the library's reader over the file and writes the WAV as
// tolvane does: the header announces the AUD header's outSize and is made
// anew with the PCM's size where the reader warns that they differ; a chunk
// ending leaves the PCM of every chunk before it. Encoding gives meristo's
// AUD file of the samples. The facts are those of `audkit info --json`, and
// the names of the downloads those audkit gives its outputs.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolrules/aud_facts.hpp"
#include "toolrules/aud_messages.hpp"
#include "toolrules/aud_scan.hpp"
#include "audformat.h"
#include "toolrules/output_names.hpp"
#include "toolrules/wav_messages.hpp"
#include "wavformat/riff_reader.hpp"
#include "wavformat/wav_header.hpp"

namespace {

struct Result {
    std::vector<std::uint8_t> bytes;    // the converted file, as far as it was written
    std::vector<std::uint32_t> chunks;  // decode: offset, compSize, outSize of each chunk read
    std::uint32_t dataOffset = 0;       // encode of a WAV file: where its samples start
    std::uint32_t sampleCount = 0;      // and how many were read
    std::string text;                   // facts, or a name
};

Result result;

void putWavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes) {
    wav::serializeWavHeader(sampleRate, pcmBytes, result.bytes.data());
}

}  // namespace

extern "C" {

// Decodes the AUD file of size bytes at aud; returns the reader's ending (an
// aud_status). The WAV is in web_bytes: none after a header refusal; where
// the file does not convert, audkit decode's reason is in web_text.
EMSCRIPTEN_KEEPALIVE std::int32_t web_decode(const std::uint8_t* aud, std::uint32_t size) {
    result = {};
    aud_reader* reader = nullptr;
    if (aud_status status = aud_reader_create(size, 0, &reader); status != AUD_OK) return status;
    aud_status fed = aud_reader_feed(reader, aud, size);
    if (fed == AUD_OK) fed = aud_reader_end_input(reader);
    aud_event event{};
    aud_header header{};
    aud_status ending = fed;
    while (ending == AUD_OK) {
        if (aud_reader_next(reader, nullptr, 0, &event) != AUD_OK) {
            ending = AUD_ERROR_INVALID_ARGUMENT;
            break;
        }
        if (event.kind == AUD_EVENT_END) {
            ending = event.status;
            break;
        }
        if (event.kind == AUD_EVENT_HEADER) {
            aud_reader_header(reader, &header);
            result.bytes.resize(wav::WAV_HEADER_SIZE);
            result.bytes.reserve(wav::WAV_HEADER_SIZE + std::size_t{header.out_size});
            putWavHeader(header.sample_rate, header.out_size);
        } else if (event.kind == AUD_EVENT_WARNING &&
                   event.warning.kind == AUD_WARNING_WRONG_OUTPUT_SIZE) {
            putWavHeader(header.sample_rate, static_cast<std::uint32_t>(event.warning.pcm_bytes));
        } else if (event.kind == AUD_EVENT_PCM) {
            result.bytes.insert(result.bytes.end(), event.pcm, event.pcm + event.pcm_bytes);
            result.chunks.insert(result.chunks.end(), {static_cast<std::uint32_t>(event.offset),
                                                       event.comp_size, event.out_size});
        }
    }
    aud_reader_free(reader);
    if (ending != AUD_OK) {
        // audkit decode's reason for the file it does not convert.
        aud::AudStep end;
        end.event = aud::AudEvent::End;
        end.status = static_cast<aud::Status>(ending);
        end.offset = event.offset;
        result.text = audkit::readerEndReason(end);
    }
    return ending;
}

// Encodes count samples at sample_rate into meristo's AUD file, in web_bytes;
// returns the writer's status.
EMSCRIPTEN_KEEPALIVE std::int32_t web_encode_samples(const std::int16_t* samples,
                                                     std::uint32_t count,
                                                     std::uint32_t sample_rate) {
    result = {};
    if (sample_rate == 0 || sample_rate > 0xFFFF) return AUD_ERROR_INVALID_ARGUMENT;
    std::uint8_t* file = nullptr;
    std::uint64_t fileSize = 0;
    const aud_status status =
        aud_encode_file(samples, count, static_cast<std::uint16_t>(sample_rate), &file, &fileSize);
    if (status == AUD_OK) result.bytes.assign(file, file + fileSize);
    aud_free(file);
    return status;
}

// Encodes the WAV file of size bytes at wav as meristo does, and as audkit
// does where the file holds fewer samples than its data chunk declares (the
// samples there are, with a warning): returns WEB_WAV_CONVERTED with the AUD
// file in web_bytes and audkit's warning, if any, in web_text;
// WEB_WAV_REFUSED with audkit's reason in web_text where meristo's checks
// refuse it (the page then tries the browser's decoder, as audkit tries
// libsndfile); WEB_WAV_FAILED with the writer's reason.
enum { WEB_WAV_CONVERTED = 0, WEB_WAV_REFUSED = 1, WEB_WAV_FAILED = 2 };
EMSCRIPTEN_KEEPALIVE std::int32_t web_encode_wav(const std::uint8_t* bytes, std::uint32_t size) {
    result = {};
    wav::RiffReader reader({.fileLength = size});
    bool fed = false;
    wav::RiffStep step;
    for (;;) {
        step = reader.next();
        if (step.event == wav::RiffEvent::NeedInput) {
            // The whole file at once: the reader passes over what it skips.
            if (fed || !reader.feed({bytes, size})) reader.endInput();
            fed = true;
        } else if (step.event != wav::RiffEvent::Format) {
            break;
        }
    }
    if (step.event == wav::RiffEvent::End) {
        result.text = step.refusal ? audkit::wavRefusalText(*step.refusal) : "not a WAV file";
        return WEB_WAV_REFUSED;
    }
    const std::uint64_t declared = (step.dataSize & ~std::uint32_t{1}) / 2;
    const std::uint64_t held = std::min<std::uint64_t>(declared, (size - step.offset) / 2);
    result.dataOffset = static_cast<std::uint32_t>(step.offset);
    result.sampleCount = static_cast<std::uint32_t>(held);
    // The file's samples are little-endian, as WebAssembly's memory is: at an
    // even offset they are taken in place, otherwise read byte by byte.
    const std::int16_t* samples = nullptr;
    std::vector<std::int16_t> copied;
    if (step.offset % alignof(std::int16_t) == 0 &&
        reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::int16_t) == 0) {
        samples = reinterpret_cast<const std::int16_t*>(bytes + step.offset);
    } else {
        copied.resize(static_cast<std::size_t>(held));
        const std::uint8_t* at = bytes + step.offset;
        for (std::int16_t& sample : copied) {
            sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | at[1] << 8));
            at += 2;
        }
        samples = copied.data();
    }
    aud_writer* writer = nullptr;
    const auto rate = static_cast<std::uint16_t>(reader.format().sampleRate);
    aud_status status = aud_writer_create(rate, 1, held, &writer);
    std::uint64_t added = 0;
    std::uint8_t header[12] = {};
    result.bytes.resize(sizeof header);
    const auto takeChunks = [&] {
        std::uint8_t chunks[64 * AUD_MAX_WRITER_CHUNK_BYTES];
        for (std::uint64_t written = 1; status == AUD_OK && written > 0;) {
            status = aud_writer_take(writer, chunks, sizeof chunks, &written);
            result.bytes.insert(result.bytes.end(), chunks, chunks + written);
        }
    };
    while (status == AUD_OK && added < held) {
        std::uint64_t taken = 0;
        status = aud_writer_add(writer, samples + added, held - added, &taken);
        added += taken;
        takeChunks();
    }
    if (status == AUD_OK) status = aud_writer_finish(writer);
    takeChunks();
    if (status == AUD_OK) status = aud_writer_header(writer, header, sizeof header);
    aud_writer_free(writer);
    if (status != AUD_OK) {
        result.bytes.clear();
        result.text = aud_strerror(status);
        return WEB_WAV_FAILED;
    }
    std::copy(header, header + sizeof header, result.bytes.begin());
    // audkit's warnings, one a line.
    if (held < declared) result.text = audkit::cutDataWarning(declared, held) + "\n";
    if (held == 0) result.text += std::string(audkit::NO_SAMPLES_NOTE) + "\n";
    return WEB_WAV_CONVERTED;
}

// What `audkit info --json` says of the AUD file of size bytes named name: its
// JSON object, then a newline, then its plain report (none where audkit info
// fails the file: the object gives the error), in web_text.
EMSCRIPTEN_KEEPALIVE const char* web_info(const std::uint8_t* aud, std::uint32_t size,
                                          const char* name) {
    result = {};
    std::uint64_t at = 0;
    audkit::ScanInput input;
    input.length = size;
    input.read = [&](std::span<std::uint8_t> room) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), size - at));
        std::copy(aud + at, aud + at + n, room.begin());
        at += n;
        return n;
    };
    input.seek = [&](std::uint64_t offset) { at = std::min<std::uint64_t>(offset, size); };
    // audkit info tells an AUD file by its first bytes, and fails any other.
    const auto first = std::span(aud, std::min<std::size_t>(size, audkit::AUD_SIGNATURE_BYTES));
    if (!audkit::looksLikeAud(first, size)) {
        result.text = audkit::failureJson(name, audkit::NOT_A_SOUND)
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                      "\n";
        return result.text.c_str();
    }
    const nlohmann::json facts = audkit::audJson(name, audkit::scanAud(input));
    result.text = facts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" +
                  audkit::audText(name, facts);
    return result.text.c_str();
}

// The name audkit gives the output of the file named input: decode (0) or
// encode (1); in web_text.
EMSCRIPTEN_KEEPALIVE const char* web_output_name(const char* input, std::int32_t encode) {
    result = {};
    result.text = audkit::outputNameFor(input, encode ? audkit::Direction::Encode
                                                      : audkit::Direction::Decode);
    return result.text.c_str();
}

// Whether audkit decode takes a file of this name from a folder: an AUD file.
EMSCRIPTEN_KEEPALIVE std::int32_t web_is_aud(const char* name) {
    return audkit::takesExtension(name, audkit::AUD_EXTENSIONS);
}

// The reason the library gives for a status.
EMSCRIPTEN_KEEPALIVE const char* web_status_text(std::int32_t status) {
    return aud_strerror(status);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t web_wav_header_size() { return wav::WAV_HEADER_SIZE; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_bytes() { return result.bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_bytes_size() {
    return static_cast<std::uint32_t>(result.bytes.size());
}
EMSCRIPTEN_KEEPALIVE std::uint32_t web_data_offset() { return result.dataOffset; }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_sample_count() { return result.sampleCount; }
EMSCRIPTEN_KEEPALIVE const char* web_text() { return result.text.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* web_chunks() { return result.chunks.data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t web_chunk_count() {
    return static_cast<std::uint32_t>(result.chunks.size() / 3);
}
EMSCRIPTEN_KEEPALIVE void web_release() { result = {}; }

}  // extern "C"
