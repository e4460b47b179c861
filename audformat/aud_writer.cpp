#include "audformat/aud_writer.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "audformat/adpcm_parallel.hpp"
#include "audformat/compute_threads.hpp"
#include "encode_kernel.hpp"

namespace aud {

namespace {

// The codes of one window and how far its chunks are taken.
struct WindowCodes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t count = 0;  // the samples encoded: whole blocks, and an even last one
    std::size_t taken = 0;  // the samples whose chunks are taken
};

std::size_t windowOf(const AudWriterOptions& options) {
    if (options.windowSamples != 0) return options.windowSamples;
    return options.threads >= 2 ? DEFAULT_PARALLEL_WINDOW : DEFAULT_WRITER_WINDOW;
}

void encodeSerially(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                    std::uint8_t* codes) {
    for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES)
        encodeUnchecked(samples + p, std::min(AUD_BLOCK_SAMPLES, n - p), state, codes + p / 2);
}

}  // namespace

AudLayout audLayoutFor(std::uint64_t count) noexcept {
    // An odd last block is made even: one sample more.
    const std::uint64_t coded = count + count % 2;
    AudLayout layout;
    layout.blocks = count / AUD_BLOCK_SAMPLES + (count % AUD_BLOCK_SAMPLES != 0);
    layout.dataSize = layout.blocks * AUD_CHUNK_HEADER_SIZE + coded / 2;
    layout.outSize = 2 * coded;
    layout.fileBytes = AUD_HEADER_SIZE + layout.dataSize;
    return layout;
}

Status audHeaderFor(std::uint16_t sampleRate, std::uint64_t count, AudHeader& header) noexcept {
    if (count > MAX_AUD_SIZE) return Status::OutputTooLarge;
    const AudLayout layout = audLayoutFor(count);
    return audHeaderForChunks(sampleRate, layout.dataSize, layout.outSize, header);
}

std::uint64_t audFileBytesFor(std::uint64_t count) noexcept {
    return audLayoutFor(count).fileBytes;
}

Status audHeaderForChunks(std::uint16_t sampleRate, std::uint64_t chunkBytes,
                          std::uint64_t pcmBytes, AudHeader& header) noexcept {
    if (chunkBytes > MAX_AUD_SIZE || pcmBytes > MAX_AUD_SIZE) return Status::OutputTooLarge;
    header = makeAudHeader(sampleRate, static_cast<std::uint32_t>(chunkBytes),
                           static_cast<std::uint32_t>(pcmBytes));
    return Status::Ok;
}

AudHeader audHeaderForWrittenChunks(std::uint16_t sampleRate, std::uint64_t chunkBytes) noexcept {
    // The chunks are as many as full ones would fill, the last counted in,
    // and each stands for 4 PCM bytes per byte of codes.
    constexpr std::uint64_t FULL_CHUNK = MAX_WRITER_CHUNK_BYTES;
    const std::uint64_t chunks = (chunkBytes + FULL_CHUNK - 1) / FULL_CHUNK;
    const std::uint64_t pcmBytes = 4 * (chunkBytes - AUD_CHUNK_HEADER_SIZE * chunks);
    return makeAudHeader(sampleRate, static_cast<std::uint32_t>(chunkBytes),
                         static_cast<std::uint32_t>(pcmBytes));
}

std::size_t writerWindowFor(std::uint64_t samples, unsigned threads) noexcept {
    if (samples == UNKNOWN_LENGTH)
        return threads >= 2 ? DEFAULT_PARALLEL_WINDOW : DEFAULT_WRITER_WINDOW;
    const std::uint64_t blocks = std::max<std::uint64_t>(audLayoutFor(samples).blocks, 1);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(blocks * AUD_BLOCK_SAMPLES, DEFAULT_PARALLEL_WINDOW));
}

struct AudWriter::Work {
    AudWriterOptions options;
    std::size_t window = 0;
    std::unique_ptr<std::uint8_t[]> sampleBytes;
    std::int16_t* samples = nullptr;
    WindowCodes codes[2];
    bool twoWindows = false;
    std::unique_ptr<ParallelEncoder> engine;

    // The window being filled: open, its samples so far, the samples it is
    // begun for, the codes it is encoded into, and whether the engine has it.
    bool open = false;
    std::size_t filled = 0;
    std::size_t target = 0;
    int into = 0;
    bool threaded = false;
    // Encoded windows whose chunks are not all taken, oldest first.
    int ready[2] = {};
    int readyCount = 0;

    AdpcmState state;
    std::uint64_t added = 0;
    bool ended = false;  // finish or stop was called
    Status status = Status::Ok;
    std::uint64_t compTotal = 0;
    std::uint64_t outTotal = 0;

    bool isReady(int w) const {
        for (int i = 0; i < readyCount; ++i)
            if (ready[i] == w) return true;
        return false;
    }

    bool expectedIn() const {
        return options.expectedSamples != UNKNOWN_LENGTH && added >= options.expectedSamples;
    }

    // Opens the next window into codes that are free, when there are some.
    bool openWindow() {
        int w = -1;
        for (int i = twoWindows ? 1 : 0; i >= 0; --i)
            if (!isReady(i)) w = i;
        if (w < 0) return false;
        std::size_t wanted = window;
        if (options.expectedSamples != UNKNOWN_LENGTH)
            wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(window, options.expectedSamples - added));
        if (wanted == 0) return false;
        open = true;
        filled = 0;
        // A window holds whole blocks, so an odd count is the last block's
        // and the window has room for the copy that makes it even.
        target = wanted + wanted % 2;
        into = w;
        threaded =
            engine && engine->begin(samples, target, state, codes[w].bytes.get()) == Status::Ok;
        return true;
    }

    // Encodes the open window's first count samples (its whole blocks, and an
    // even last one) and makes its chunks ready.
    void closeWindow(std::size_t count) {
        WindowCodes& w = codes[into];
        if (threaded && count == target) {
            engine->arrived(count);
            engine->finish(state);
        } else {
            if (threaded) engine->abandon();
            encodeSerially(samples, count, state, w.bytes.get());
        }
        threaded = false;
        open = false;
        w.count = count;
        w.taken = 0;
        if (count > 0) ready[readyCount++] = into;
    }

    // The last samples of the open window that finish keeps: an odd count
    // made even by a copy of its last sample.
    std::size_t finalCount() {
        if (filled % 2 != 0) samples[filled] = samples[filled - 1];
        return filled + filled % 2;
    }

    std::span<std::int16_t> room() {
        if (ended || status != Status::Ok) return {};
        if (open && filled == target) {
            if (expectedIn()) return {};
            if (readyCount > 0) return {};
            closeWindow(filled);
        }
        if (!open && !openWindow()) return {};
        std::size_t left = target - filled;  // the copy's room, past an odd count, is not given
        if (options.expectedSamples != UNKNOWN_LENGTH)
            left = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, options.expectedSamples - added));
        return {samples + filled, left};
    }

    void addedSamples(std::size_t count) {
        filled += count;
        added += count;
        // A full window is told too, so that the threads finish it while the
        // caller takes the chunks of the window before.
        if (threaded) engine->arrived(filled);
    }

    void end(bool keepLastBlock) {
        if (ended) return;
        ended = true;
        if (!open) return;
        closeWindow(keepLastBlock ? finalCount() : filled / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES);
    }

    std::size_t nextChunkBytes() const {
        if (status != Status::Ok || readyCount == 0) return 0;
        const WindowCodes& w = codes[ready[0]];
        return AUD_CHUNK_HEADER_SIZE + std::min(AUD_BLOCK_SAMPLES, w.count - w.taken) / 2;
    }

    std::size_t take(std::span<std::uint8_t> out) {
        std::size_t at = 0;
        while (status == Status::Ok && readyCount > 0) {
            WindowCodes& w = codes[ready[0]];
            const std::size_t n = std::min(AUD_BLOCK_SAMPLES, w.count - w.taken);
            if (!chunkFitsAudHeader(outTotal, n)) {
                status = Status::OutputTooLarge;
                break;
            }
            const std::size_t bytes = AUD_CHUNK_HEADER_SIZE + n / 2;
            if (out.size() - at < bytes) break;
            AudChunkHeader chunk;
            status = makeAudChunkHeader(n, chunk);  // Ok: n is even and at most a block
            if (status != Status::Ok) break;
            serializeAudChunkHeader(chunk, &out[at]);
            std::memcpy(&out[at + AUD_CHUNK_HEADER_SIZE], w.bytes.get() + w.taken / 2, n / 2);
            at += bytes;
            w.taken += n;
            outTotal += 2 * n;
            compTotal += bytes;
            if (w.taken == w.count) {
                ready[0] = ready[1];
                --readyCount;
            }
        }
        return at;
    }
};

Status AudWriter::checkOptions(const AudWriterOptions& options) noexcept {
    const std::size_t window = windowOf(options);
    if (options.threads < 1 || window % AUD_BLOCK_SAMPLES != 0) return Status::InvalidArgument;
    return Status::Ok;
}

AudWriter::AudWriter() = default;
AudWriter::~AudWriter() {
    if (work_ && work_->threaded) work_->engine->abandon();
}

std::unique_ptr<AudWriter> AudWriter::create(const AudWriterOptions& options) noexcept {
    if (checkOptions(options) != Status::Ok) return nullptr;
    try {
        std::unique_ptr<AudWriter> writer(new AudWriter);
        writer->work_ = std::make_unique<Work>();
        Work& w = *writer->work_;
        w.options = options;
        w.window = windowOf(options);
        w.twoWindows = options.expectedSamples > w.window;
        const auto allocate = [&](std::size_t bytes) {
            if (options.allocate) return options.allocate(bytes);
            return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
        };
        w.sampleBytes = allocate(2 * w.window);
        if (!w.sampleBytes) return nullptr;
        w.samples = new (w.sampleBytes.get()) std::int16_t[w.window];
        for (int i = 0; i < (w.twoWindows ? 2 : 1); ++i) {
            w.codes[i].bytes = allocate(w.window / 2);
            if (!w.codes[i].bytes) return nullptr;
        }
        // Without the engine's threads or memory, every window is encoded on
        // the caller's thread, with the same bytes.
        const unsigned threads = explicitThreadsFor(options.threads, w.window / AUD_BLOCK_SAMPLES);
        if (threads >= 2)
            w.engine = ParallelEncoder::create(w.window, AUD_BLOCK_SAMPLES, {threads});
        return writer;
    } catch (...) {
        return nullptr;
    }
}

std::span<std::int16_t> AudWriter::room() noexcept { return work_->room(); }

void AudWriter::added(std::size_t count) noexcept { work_->addedSamples(count); }

std::size_t AudWriter::add(std::span<const std::int16_t> samples) noexcept {
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::span<std::int16_t> room = work_->room();
        if (room.empty()) break;
        // A stretch at a time, as a reader gives them, so that the threads
        // encode the blocks copied while the rest are copied.
        const std::size_t n = std::min({room.size(), samples.size() - done, WRITER_READ_SAMPLES});
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(done), n, room.begin());
        work_->addedSamples(n);
        done += n;
    }
    return done;
}

void AudWriter::finish() noexcept { work_->end(true); }

void AudWriter::stop() noexcept { work_->end(false); }

std::size_t AudWriter::nextChunkBytes() const noexcept { return work_->nextChunkBytes(); }

std::size_t AudWriter::take(std::span<std::uint8_t> out) noexcept { return work_->take(out); }

Status AudWriter::status() const noexcept { return work_->status; }

AudHeader AudWriter::header() const noexcept {
    return makeAudHeader(work_->options.sampleRate, static_cast<std::uint32_t>(work_->compTotal),
                         static_cast<std::uint32_t>(work_->outTotal));
}

std::uint64_t AudWriter::samplesAdded() const noexcept { return work_->added; }

unsigned AudWriter::threads() const noexcept {
    return work_->engine ? work_->engine->threads() : 1;
}

}  // namespace aud
