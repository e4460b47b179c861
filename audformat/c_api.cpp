// The C interface of audformat.h over the C++ calls.

#include "audformat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/aud_file.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_reader.hpp"
#include "audformat/aud_writer.hpp"
#include "audformat/compute_threads.hpp"
#include "audformat/version.hpp"
#include "prefault.hpp"
#include "sample_stream.hpp"
#include "whole_file.hpp"

// The C handles are the C++ objects.
struct aud_reader {
    aud::AudReader reader;
    // While samples wait here aud_reader_next refuses to run, since a further step would overtake
    // PCM the caller has not seen.
    aud::PendingPcm pending;  // what aud_reader_read decoded and has not given
    std::uint64_t chunks = 0;
};
// AudWriter::create reports failure as a null pointer, so the handle wraps a unique_ptr.
// aud_writer_create gives out no handle whose writer is null, which is why the calls below
// dereference it after checking the handle alone.
struct aud_writer {
    std::unique_ptr<aud::AudWriter> writer;
};

// C callers are compiled against these layouts, so a moved field or changed padding must stop the
// build here.
static_assert(sizeof(aud_header) == 12);
static_assert(sizeof(aud_warning) == 24);
static_assert(offsetof(aud_event, warning) == 24 && offsetof(aud_event, pcm) == 64);
// These limits are written once for C and once for C++; the asserts keep the two from drifting
// apart.
static_assert(AUD_MAX_CHUNK_PCM_ROOM == aud::MAX_CHUNK_PCM_ROOM);
static_assert(AUD_MAX_WRITER_CHUNK_BYTES == aud::MAX_WRITER_CHUNK_BYTES);
static_assert(AUD_LENGTH_UNKNOWN == aud::UNKNOWN_LENGTH);
static_assert(AUD_MAX_SAMPLE_RATE == aud::MAX_SAMPLE_RATE);
static_assert(AUD_CATEGORY_UNKNOWN == static_cast<int>(aud::StatusCategory::Unknown) &&
              AUD_CATEGORY_OK == static_cast<int>(aud::StatusCategory::Ok) &&
              AUD_CATEGORY_ARGUMENT == static_cast<int>(aud::StatusCategory::Argument) &&
              AUD_CATEGORY_HEADER_REFUSAL == static_cast<int>(aud::StatusCategory::HeaderRefusal) &&
              AUD_CATEGORY_CHUNK_ENDING == static_cast<int>(aud::StatusCategory::ChunkEnding) &&
              AUD_CATEGORY_NO_RESOURCES == static_cast<int>(aud::StatusCategory::NoResources));
// aud_reader_read casts the caller's number straight to SampleForm and checks it as a range from
// SKIP to FLOAT64, so values and order both matter.
static_assert(AUD_SAMPLES_SKIP == static_cast<int>(aud::SampleForm::Skip) &&
              AUD_SAMPLES_INT16 == static_cast<int>(aud::SampleForm::Int16) &&
              AUD_SAMPLES_INT32 == static_cast<int>(aud::SampleForm::Int32) &&
              AUD_SAMPLES_FLOAT32 == static_cast<int>(aud::SampleForm::Float32) &&
              AUD_SAMPLES_FLOAT64 == static_cast<int>(aud::SampleForm::Float64));

namespace {

// The cast keeps the number, so aud_status and aud::Status must give each code the same value.
// aud_strerror and aud_status_category_of depend on it in the other direction.
aud_status statusOf(aud::Status status) { return static_cast<aud_status>(status); }

// A count of the caller's that fits this host's memory, or none.
bool fitsMemory(std::uint64_t count) {
    // A quarter of the address range leaves room to double a sample count into bytes without
    // overflow, and makes the later casts to size_t lossless. With a 32-bit size_t the largest
    // count is 1073741823.
    return count <= std::numeric_limits<std::size_t>::max() / 4;
}

aud::AdpcmState stateOf(const aud_state& s) { return {s.step_index, s.predictor}; }

// A state the chunk calls take: in range, and its reserved field 0, so that
// the field stays free for a later use.
bool takesState(const aud_state& s) { return s.reserved == 0 && aud::isValidState(stateOf(s)); }

// The reserved field is left alone: takesState has already required it to be 0, so the stored
// state is accepted by the next call.
void store(aud_state& s, const aud::AdpcmState& state) {
    s.step_index = state.stepIndex;
    s.predictor = state.predictor;
}

}  // namespace

extern "C" {

const char* aud_strerror(aud_status status) {
    return aud::statusText(static_cast<aud::Status>(status));
}

int32_t aud_sample_rate_valid(uint64_t rate) { return aud::isValidSampleRate(rate) ? 1 : 0; }

aud_status_category aud_status_category_of(aud_status status) {
    return static_cast<aud_status_category>(aud::statusCategory(static_cast<aud::Status>(status)));
}

// Consecutive chunks of one stream are decoded by passing the same state to each call in order, as
// every chunk continues from where the last one left the predictor and step index.
aud_status aud_decode_chunk(const uint8_t* codes, uint64_t code_count, aud_state* state,
                            int16_t* samples, uint64_t sample_room) {
    // A null pointer is accepted with a count of 0. These checks come first because the state test
    // below dereferences state.
    if (state == nullptr || (codes == nullptr && code_count != 0) ||
        (samples == nullptr && sample_room != 0) || !fitsMemory(code_count) ||
        !fitsMemory(sample_room))
        return AUD_ERROR_INVALID_ARGUMENT;
    if (!takesState(*state)) return AUD_ERROR_INVALID_STATE;
    // Decoding works on a copy, so a failed call leaves the caller's state as it was and can be
    // repeated.
    aud::AdpcmState s = stateOf(*state);
    const aud::Status status =
        aud::decodeChunk(std::span{codes, static_cast<std::size_t>(code_count)}, s,
                         std::span{samples, static_cast<std::size_t>(sample_room)});
    if (status == aud::Status::Ok) store(*state, s);
    return statusOf(status);
}

// The mirror of aud_decode_chunk, with the same checks and the same rule for the state: it moves
// on only when the block was encoded.
aud_status aud_encode_block(const int16_t* samples, uint64_t sample_count, aud_state* state,
                            uint8_t* codes, uint64_t code_room) {
    if (state == nullptr || (samples == nullptr && sample_count != 0) ||
        (codes == nullptr && code_room != 0) || !fitsMemory(sample_count) || !fitsMemory(code_room))
        return AUD_ERROR_INVALID_ARGUMENT;
    if (!takesState(*state)) return AUD_ERROR_INVALID_STATE;
    aud::AdpcmState s = stateOf(*state);
    const aud::Status status =
        aud::encodeBlock(std::span{samples, static_cast<std::size_t>(sample_count)}, s,
                         std::span{codes, static_cast<std::size_t>(code_room)});
    if (status == aud::Status::Ok) store(*state, s);
    return statusOf(status);
}

aud_status aud_decode_file(const uint8_t* bytes, uint64_t size, uint64_t max_pcm_bytes,
                           aud_decoded* out) {
    // out is cleared before the remaining checks, so after any later refusal it holds null
    // pointers that aud_decoded_free accepts.
    if (out == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *out = aud_decoded{};
    if ((bytes == nullptr && size != 0) || !fitsMemory(size)) return AUD_ERROR_INVALID_ARGUMENT;
    const std::span file{bytes, static_cast<std::size_t>(size)};
    // What decodeWhole stores its results through. allocate must come before pcm and warning,
    // which use the memory it sets up.
    struct Room {
        aud_decoded d{};
        // The index of the next warning to fill. warning() does not compare it with warning_count,
        // so it must not be called more often than allocate was told.
        std::size_t warnings = 0;
        bool allocate(std::uint64_t samples, std::uint64_t warningCount) {
            d.sample_count = samples;
            d.warning_count = warningCount;
            // A count of 0 leaves the pointer null instead of calling malloc, which may return
            // null for 0 bytes and would look like a failure. 1000 samples ask for 2000 bytes.
            if (samples != 0)
                d.samples =
                    static_cast<int16_t*>(std::malloc(static_cast<std::size_t>(2 * samples)));
            if (warningCount != 0)
                d.warnings = static_cast<aud_warning*>(
                    std::calloc(static_cast<std::size_t>(warningCount), sizeof(aud_warning)));
            // Whichever buffer was obtained stays in d on failure; the NoMemory branch below
            // releases it.
            if ((samples != 0 && d.samples == nullptr) ||
                (warningCount != 0 && d.warnings == nullptr))
                return false;
            // Without samples this is an empty span over a null pointer.
            aud::prefault(pcm());
            return true;
        }
        // The samples seen as bytes: 3 samples give a span of 6. malloc's alignment suits int16_t,
        // so the same memory serves both views.
        std::span<std::uint8_t> pcm() {
            return {reinterpret_cast<std::uint8_t*>(d.samples),
                    static_cast<std::size_t>(2 * d.sample_count)};
        }
        void warning(const aud::DecodeWarning& w) {
            aud_warning& to = d.warnings[warnings++];
            to.kind = static_cast<int32_t>(w.kind);
            to.comp_size = w.compSize;
            to.out_size = w.outSize;
            to.chunk_offset = w.chunkOffset;
            to.pcm_bytes = w.pcmBytes;
        }
    } room;
    // A limit of 0 stands for MAX_PCM_BYTES, so a caller cannot ask for a limit of no PCM at all.
    const aud::WholeDecode decoded =
        aud::decodeWhole(file, max_pcm_bytes == 0 ? aud::MAX_PCM_BYTES : max_pcm_bytes, room);
    aud_decoded& d = room.d;
    // The caller's struct still has its cleared value here, as d is copied out only at the end.
    if (decoded.end == aud::Status::NoMemory) {
        aud_decoded_free(&d);
        return AUD_ERROR_NO_MEMORY;
    }
    d.sample_rate = decoded.walk.header.sampleRate;
    // The PCM size the file header claims, kept apart from pcm_bytes, which is what the walk over
    // the chunks came to and stays 0 when nothing was decoded.
    d.announced_pcm_bytes = decoded.walk.header.outSize;
    if (decoded.decoded) d.pcm_bytes = decoded.walk.pcmBytes;
    *out = d;
    // Any status but NoMemory comes with out filled in, so a caller may find samples beside an
    // error code and has to free them in that case too.
    return statusOf(decoded.end);
}

// Clearing the struct makes a second call on it free nothing. A copy of the struct keeps the old
// pointers and must not be freed as well.
void aud_decoded_free(aud_decoded* decoded) {
    if (decoded == nullptr) return;
    std::free(decoded->samples);
    std::free(decoded->warnings);
    *decoded = aud_decoded{};
}

// On success the caller owns the buffer and gives it back through aud_free. On every failure past
// the first check the outputs stay null and 0.
aud_status aud_encode_file(const int16_t* samples, uint64_t sample_count, uint16_t sample_rate,
                           uint8_t** file, uint64_t* file_size) {
    if (file == nullptr || file_size == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *file = nullptr;
    *file_size = 0;
    if ((samples == nullptr && sample_count != 0) || !fitsMemory(sample_count))
        return AUD_ERROR_INVALID_ARGUMENT;
    // The header is built just for its size check and then dropped: a count whose totals do not
    // fit the header's 32-bit fields is refused before any memory is asked for.
    if (aud::AudHeader header;
        aud::audHeaderFor(sample_rate, sample_count, header) != aud::Status::Ok)
        return AUD_ERROR_OUTPUT_TOO_LARGE;
    // 5 samples, a single block, are made even as 6: 3 bytes of codes, 8 of chunk header and 12 of
    // file header, 23 in all.
    const std::uint64_t size = aud::audFileBytesFor(sample_count);
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (bytes == nullptr) return AUD_ERROR_NO_MEMORY;
    const aud::Status status =
        aud::encodeFileInto({samples, static_cast<std::size_t>(sample_count)}, sample_rate,
                            {bytes, static_cast<std::size_t>(size)});
    if (status != aud::Status::Ok) {
        std::free(bytes);
        return statusOf(status);
    }
    *file = bytes;
    *file_size = size;
    return AUD_OK;
}

// Buffers from aud_encode_file come from this library's malloc. A program linked to another C
// runtime could not release them with its own free.
void aud_free(void* buffer) { std::free(buffer); }

const char* aud_version_string(void) { return aud::versionString(); }

uint32_t aud_version_number(void) { return aud::versionNumber(); }

aud_status aud_reader_create(uint64_t file_length, uint64_t max_pcm_bytes, aud_reader** reader) {
    if (reader == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *reader = nullptr;
    aud::AudReaderOptions options;
    options.fileLength = file_length;
    // 0 selects the default limit, as in aud_decode_file.
    options.maxPcmBytes = max_pcm_bytes == 0 ? aud::MAX_PCM_BYTES : max_pcm_bytes;
    *reader = new (std::nothrow) aud_reader{aud::AudReader(options), {}, 0};
    return *reader == nullptr ? AUD_ERROR_NO_MEMORY : AUD_OK;
}

void aud_reader_free(aud_reader* reader) { delete reader; }

aud_status aud_reader_feed(aud_reader* reader, const uint8_t* bytes, uint64_t size) {
    if (reader == nullptr || (bytes == nullptr && size != 0) || !fitsMemory(size))
        return AUD_ERROR_INVALID_ARGUMENT;
    return statusOf(reader->reader.feed({bytes, static_cast<std::size_t>(size)}));
}

aud_status aud_reader_end_input(aud_reader* reader) {
    if (reader == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    reader->reader.endInput();
    return AUD_OK;
}

namespace {

// Shared by aud_reader_next and aud_reader_read, so both report a step alike. The event gets the
// PCM pointer and not a copy of the bytes, so it is of use only as long as the memory behind it.
void fillEvent(const aud::AudStep& step, aud_event* event) {
    event->kind = static_cast<int32_t>(step.event);
    event->status = statusOf(step.status);
    event->offset = step.offset;
    event->comp_size = step.chunk.compSize;
    event->out_size = step.chunk.outSize;
    event->chunk_id = step.chunk.id;
    event->warning.kind = static_cast<int32_t>(step.warning.kind);
    event->warning.comp_size = step.warning.compSize;
    event->warning.out_size = step.warning.outSize;
    event->warning.chunk_offset = step.warning.chunkOffset;
    event->warning.pcm_bytes = step.warning.pcmBytes;
    event->pcm_bytes = step.pcm.size();
    event->room_needed = step.roomNeeded;
    event->pcm = step.pcm.data();
}

}  // namespace

aud_status aud_reader_next(aud_reader* reader, uint8_t* room, uint64_t room_size,
                           aud_event* event) {
    // Cleared ahead of the argument checks, so a refused call leaves zeros and not the event of an
    // earlier one.
    if (event != nullptr) *event = aud_event{};
    if (reader == nullptr || event == nullptr || (room == nullptr && room_size != 0) ||
        !fitsMemory(room_size) || !reader->pending.empty())
        return AUD_ERROR_INVALID_ARGUMENT;
    const aud::AudStep step = reader->reader.next({room, static_cast<std::size_t>(room_size)});
    // The same counter is handed to readSamples, so aud_reader_chunks answers for either way of
    // reading.
    if (step.event == aud::AudEvent::Pcm) ++reader->chunks;
    fillEvent(step, event);
    return AUD_OK;
}

aud_status aud_reader_read(aud_reader* reader, int32_t form, void* out, uint64_t max_samples,
                           uint64_t* samples, aud_event* event) {
    if (samples != nullptr) *samples = 0;
    if (event != nullptr) *event = aud_event{};
    // The widest form, FLOAT64, takes 8 bytes a sample, hence a limit of an eighth where
    // fitsMemory would allow a quarter. form is checked before it is cast to the enum, and out may
    // be null when samples are skipped.
    if (reader == nullptr || samples == nullptr || event == nullptr || form < AUD_SAMPLES_SKIP ||
        form > AUD_SAMPLES_FLOAT64 || max_samples > std::numeric_limits<std::size_t>::max() / 8 ||
        (out == nullptr && max_samples != 0 && form != AUD_SAMPLES_SKIP))
        return AUD_ERROR_INVALID_ARGUMENT;
    const aud::SampleRead r =
        aud::readSamples(reader->reader, reader->pending, static_cast<aud::SampleForm>(form), out,
                         static_cast<std::size_t>(max_samples), reader->chunks);
    *samples = r.samples;
    fillEvent(r.stop, event);
    // The sample count and the event are filled in whatever the status is, so samples delivered
    // before a failure are still counted.
    return statusOf(r.status);
}

aud_status aud_reader_header(const aud_reader* reader, aud_header* header) {
    if (reader == nullptr || header == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    // aud_header has flags and type ahead of the two sizes, unlike the record in the file. The
    // values are given by position, so swapping two of the same type would still compile.
    const aud::AudHeader& h = reader->reader.header();
    *header = aud_header{h.sampleRate, h.flags, h.type, h.dataSize, h.outSize};
    return AUD_OK;
}

// A null reader gives 0, the same answer as a reader that has produced no PCM yet.
uint64_t aud_reader_pcm_bytes(const aud_reader* reader) {
    return reader == nullptr ? 0 : reader->reader.pcmBytes();
}

uint64_t aud_reader_chunks(const aud_reader* reader) {
    return reader == nullptr ? 0 : reader->chunks;
}

uint64_t aud_sample_count(uint64_t pcm_bytes) { return aud::samplesOfPcm(pcm_bytes); }

aud_status aud_writer_create(uint16_t sample_rate, uint32_t threads, uint64_t expected_samples,
                             aud_writer** writer) {
    if (writer == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    *writer = nullptr;
    aud::AudWriterOptions options;
    options.sampleRate = sample_rate;
    // With 0 the library picks the thread count from the expected length.
    options.threads = threads == 0 ? aud::computeThreadsFor(expected_samples) : threads;
    options.expectedSamples = expected_samples;
    // create returns null for bad options as well as for lack of memory. Checking the options
    // first lets a null below be reported as NO_MEMORY.
    if (aud::AudWriter::checkOptions(options) != aud::Status::Ok) return AUD_ERROR_INVALID_ARGUMENT;
    auto* made = new (std::nothrow) aud_writer{aud::AudWriter::create(options)};
    // Either the handle or the writer inside it may be missing; deleting a null handle does
    // nothing, so one branch covers both.
    if (made == nullptr || !made->writer) {
        delete made;
        return AUD_ERROR_NO_MEMORY;
    }
    *writer = made;
    return AUD_OK;
}

// Threads still encoding a window are made to abandon it by the AudWriter destructor, and chunks
// not yet taken are lost.
void aud_writer_free(aud_writer* writer) { delete writer; }

// Fewer samples than offered may be taken, with AUD_OK, when the windows are full and their chunks
// wait for aud_writer_take. If 60 of 100 are taken, the caller takes chunks and then offers the
// other 40. Samples beyond a known expected length are not taken at all.
aud_status aud_writer_add(aud_writer* writer, const int16_t* samples, uint64_t count,
                          uint64_t* taken) {
    if (taken != nullptr) *taken = 0;
    if (writer == nullptr || taken == nullptr || (samples == nullptr && count != 0) ||
        !fitsMemory(count))
        return AUD_ERROR_INVALID_ARGUMENT;
    *taken = writer->writer->add({samples, static_cast<std::size_t>(count)});
    return AUD_OK;
}

// Hands over whole chunks only. One of 100 samples needs 8 + 50 = 58 bytes, so a room of 57 yields
// 0 written with AUD_OK while the chunk stays ready.
aud_status aud_writer_take(aud_writer* writer, uint8_t* out, uint64_t room, uint64_t* written) {
    if (written != nullptr) *written = 0;
    if (writer == nullptr || written == nullptr || (out == nullptr && room != 0) ||
        !fitsMemory(room))
        return AUD_ERROR_INVALID_ARGUMENT;
    *written = writer->writer->take({out, static_cast<std::size_t>(room)});
    // OUTPUT_TOO_LARGE can come with written above 0: the chunks before the one that no longer
    // fits the header have been copied. The status then sticks, and later calls write nothing.
    return statusOf(writer->writer->status());
}

// Keeps the unfinished last block and repeats its last sample if the count is odd. Its chunks
// still have to be taken afterwards. A second call, or one after aud_writer_stop, changes nothing.
aud_status aud_writer_finish(aud_writer* writer) {
    if (writer == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    writer->writer->finish();
    return AUD_OK;
}

// Unlike finish, this drops the samples past the last whole block of the open window; the whole
// blocks still become chunks to take.
aud_status aud_writer_stop(aud_writer* writer) {
    if (writer == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    writer->writer->stop();
    return AUD_OK;
}

// The sizes count the chunks taken so far, so the header is final only once the writer is finished
// and aud_writer_take has nothing left to give.
aud_status aud_writer_header(const aud_writer* writer, uint8_t* bytes, uint64_t size) {
    if (writer == nullptr || bytes == nullptr) return AUD_ERROR_INVALID_ARGUMENT;
    // The pointer form of serializeAudHeader called next checks no length, so the size is tested
    // here.
    if (size < aud::AUD_HEADER_SIZE) return AUD_ERROR_BUFFER_TOO_SHORT;
    aud::serializeAudHeader(writer->writer->header(), bytes);
    return AUD_OK;
}

}  // extern "C"
