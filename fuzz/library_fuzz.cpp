// libFuzzer harness of the library's public calls, C++ and C, on any bytes:
// whole-file decoding (bounded to 1 MiB of PCM) by both interfaces, which must
// agree; the streaming reader fed the same bytes cut at points taken from
// them, which must give the events of one piece and what decodeFile gives
// (and, read by whole samples through the C handle in a form and a room taken
// from the input, those samples of its PCM and the same walk),
// and the streaming writer given the bytes as samples in such pieces, which
// must give encodeFile's file; the chunk and block calls with a state and a room taken from the
// input, often out of range, which must refuse exactly when the state or the
// room is wrong and else give the plain step-by-step result; and encoding
// the bytes as samples, whose file decodes back to as many samples. ASan and
// UBSan see every read and write: each buffer is exactly the room given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audformat.h"
#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/aud_chunk_pcm.hpp"
#include "audformat/aud_file.hpp"
#include "audformat/byte_order.hpp"
#include "support/streams.hpp"

namespace {

constexpr std::uint64_t PCM_BOUND = 1 << 20;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "library harness: %s\n", what);
        std::abort();
    }
}

void checkWholeFile(const std::uint8_t* data, std::size_t size) {
    const aud::DecodeResult r = aud::decodeFile({data, size}, PCM_BOUND);
    require(r.pcmBytes <= PCM_BOUND, "the PCM passes its bound");
    require(r.samples.size() == (r.pcmBytes + 1) / 2, "samples and PCM bytes disagree");
    aud_decoded d;
    const aud_status status = aud_decode_file(data, size, PCM_BOUND, &d);
    require(status != AUD_ERROR_NO_MEMORY, "out of memory on a bounded decode");
    require(d.pcm_bytes == r.pcmBytes && d.sample_count == r.samples.size() &&
                d.warning_count == r.warnings.size(),
            "the C interface decodes otherwise");
    require(r.samples.empty() ||
                std::memcmp(d.samples, r.samples.data(), 2 * r.samples.size()) == 0,
            "the C interface gives other samples");
    require((status == AUD_OK) == (r.end == aud::Status::Ok), "the C status differs");
    aud_decoded_free(&d);
}

// The cut points come from the bytes themselves, so that the fuzzer explores
// them too.
std::uint32_t seedOf(const std::uint8_t* data, std::size_t size) {
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 64); ++i)
        seed = (seed ^ data[i]) * 16777619u;
    return seed;
}

void checkStreams(const std::uint8_t* data, std::size_t size) {
    using namespace testing_support;
    const Bytes file(data, data + size);
    const std::uint32_t seed = seedOf(data, size);
    aud::AudReaderOptions options;
    options.fileLength = size;
    options.maxPcmBytes = PCM_BOUND;
    const ReadRecord whole = readInPieces(file, options, wholePieces());
    require(readInPieces(file, options, randomPieces(seed, 1 + seed % 300),
                         seed % 2 != 0 ? Room::Readers : Room::Callers) == whole,
            "the reader gives other events for other pieces");
    const aud::DecodeResult r = aud::decodeFile({data, size}, PCM_BOUND);
    require(whole.end == r.end && whole.warnings == r.warnings && whole.pcm.size() == r.pcmBytes &&
                (r.samples.empty() ||
                 std::memcmp(whole.pcm.data(), r.samples.data(), whole.pcm.size()) == 0),
            "the reader and decodeFile differ");
    require(whole.oddPcmEndsInZero, "an odd PCM without its zero byte");
    // A stream of unknown length of the right length gives the same.
    if (whole.end != aud::Status::WrongFileSize) {
        options.fileLength = aud::UNKNOWN_LENGTH;
        const ReadRecord stream = readInPieces(file, options, randomPieces(seed + 1, 64));
        require(stream.end == whole.end && stream.pcm == whole.pcm &&
                    stream.warnings == whole.warnings,
                "a stream of unknown length differs");
    }

    // Read by whole samples through the C handle, in a form, a room and an
    // alignment taken from the input: the chunks' PCM cut into samples, and
    // the same walk.
    const auto form = static_cast<std::int32_t>(seed % 5);
    const HandleRead bySamples =
        readBySamples(file, size, randomPieces(seed + 2, 1 + seed % 300), form,
                      1 + (seed >> 3) % 1500, (seed >> 14) % 4, PCM_BOUND);
    require(bySamples.keptTheRules, "aud_reader_read breaks its rules");
    require(bySamples.samples == whole.pcm.size() / 2 &&
                bySamples.given == samplesInForm(whole.pcm, form),
            "aud_reader_read gives other samples than the chunks' PCM");
    HandleWalk walk;
    for (const aud::AudEvent event : whole.events)
        if (event != aud::AudEvent::Pcm) walk.events.push_back(static_cast<std::int32_t>(event));
    walk.warnings = whole.warnings;
    walk.end = whole.end;
    walk.endOffset = whole.endOffset;
    walk.chunks = whole.chunkOffsets.size();
    walk.pcmBytes = whole.pcm.size();
    require(bySamples.walk == walk, "aud_reader_read walks otherwise than the reader");

    Samples samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(aud::load16(data + 2 * i));
    aud::AudWriterOptions w;
    w.sampleRate = 22050;
    w.windowSamples = aud::AUD_BLOCK_SAMPLES * (1 + seed % 3);
    if (seed % 4 == 0) w.expectedSamples = samples.size();
    require(writeInPieces(samples, w, randomPieces(seed, 1 + seed % 2000), seed % 3 == 0) ==
                aud::encodeFile(samples, 22050).file,
            "the writer gives another file than encodeFile");
}

// A state from 6 bytes, in range or not, and a room change in -2 .. 2.
struct Setup {
    aud::AdpcmState state;
    long roomChange;
};

Setup setupOf(const std::uint8_t* data) {
    return {{static_cast<std::int16_t>(aud::load16(data)),
             static_cast<std::int32_t>(aud::load32(data + 2))},
            static_cast<long>(data[6] % 5) - 2};
}

void checkChunkCalls(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return;
    const Setup setup = setupOf(data);
    const std::vector<std::uint8_t> codes(data + 7, data + size);
    const bool valid = aud::isValidState(setup.state);

    // Decoding, against reconstruct code by code.
    const std::size_t needed = 2 * codes.size();
    const std::size_t room =
        static_cast<std::size_t>(std::max<long>(0, static_cast<long>(needed) + setup.roomChange));
    std::vector<std::int16_t> samples(room);
    aud::AdpcmState state = setup.state;
    const aud::Status s = aud::decodeChunk(codes, state, samples);
    require(s == (!valid          ? aud::Status::InvalidState
                  : room < needed ? aud::Status::BufferTooShort
                                  : aud::Status::Ok),
            "decodeChunk refuses otherwise");
    if (s == aud::Status::Ok) {
        aud::AdpcmState plain = setup.state;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            require(samples[2 * i] == aud::reconstruct(plain, codes[i] & 0x0F), "a low sample");
            require(samples[2 * i + 1] == aud::reconstruct(plain, codes[i] >> 4), "a high sample");
        }
        require(plain == state, "the decoded state");
    } else {
        require(state == setup.state, "a refusal moved the state");
    }
    aud_state c{setup.state.stepIndex, 0, setup.state.predictor};
    require(aud_decode_chunk(codes.data(), codes.size(), &c, samples.data(), samples.size()) ==
                static_cast<aud_status>(s),
            "aud_decode_chunk refuses otherwise");

    // A chunk's PCM with outSize from the input.
    const std::uint16_t outSize = static_cast<std::uint16_t>(data[6] * 257u);
    std::vector<std::uint8_t> pcm(aud::chunkPcmRoom(codes.size(), outSize));
    state = setup.state;
    require((aud::decodeChunkPcm(codes, outSize, state, pcm) == aud::Status::Ok) == valid,
            "decodeChunkPcm refuses otherwise");

    // Encoding the same bytes as samples, against encodeSample.
    std::vector<std::int16_t> in(codes.size() / 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(aud::load16(codes.data() + 2 * i));
    const std::size_t codeBytes = (in.size() + 1) / 2;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(
        std::max<long>(0, static_cast<long>(codeBytes) + setup.roomChange)));
    state = setup.state;
    const aud::Status e = aud::encodeBlock(in, state, out);
    require(e == (!valid                   ? aud::Status::InvalidState
                  : out.size() < codeBytes ? aud::Status::BufferTooShort
                                           : aud::Status::Ok),
            "encodeBlock refuses otherwise");
    if (e == aud::Status::Ok) {
        aud::AdpcmState plain = setup.state;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const unsigned code = aud::encodeSample(plain, in[i]);
            require(((out[i / 2] >> (4 * (i % 2))) & 0x0F) == code, "a code");
        }
        require(plain == state, "the encoded state");
    }
    aud_state ce{setup.state.stepIndex, 0, setup.state.predictor};
    require(aud_encode_block(in.data(), in.size(), &ce, out.data(), out.size()) ==
                static_cast<aud_status>(e),
            "aud_encode_block refuses otherwise");

    // The file of those samples decodes back to as many.
    std::uint8_t* file = nullptr;
    std::uint64_t fileSize = 0;
    require(aud_encode_file(in.data(), in.size(), 22050, &file, &fileSize) == AUD_OK, "encode");
    const aud::DecodeResult back = aud::decodeFile({file, static_cast<std::size_t>(fileSize)});
    require(in.empty()
                ? back.end == aud::Status::EmptyAud
                : back.end == aud::Status::Ok && back.samples.size() == in.size() + in.size() % 2 &&
                      back.warnings.empty(),
            "an encoded file does not decode back");
    aud_free(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkWholeFile(data, size);
    checkStreams(data, size);
    checkChunkCalls(data, size);
    return 0;
}
