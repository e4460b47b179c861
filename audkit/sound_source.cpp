/*
 * Opens an input as a stream of 16-bit mono samples, and reports what a sound file holds without
 * decoding it all. Bytes come through ByteStream, which lets a file and a pipe be read alike.
 * walkToData goes first: a WAV it does not refuse is read by PcmSource, and passes through floats
 * only when its rate must change. With libsndfile in the build, a refused input is read again from
 * offset 0, decoded to mono floats, and resampled and made 16-bit by ShapedSource. The stream
 * passes to the source that reads it, but the Input is only referred to and must outlive that
 * source.
 */
#include "sound_source.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <exception>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/interrupt.hpp"
#include "toolrules/paths.hpp"
#include "platform/threads.hpp"
#include "toolrules/wav_messages.hpp"
#include "wavformat/riff_reader.hpp"

#ifdef AUDKIT_WITH_SNDFILE
#include <sndfile.h>
#endif

namespace audkit {

namespace {

using wav::WavRefusal;

// The input as a stream of bytes that can go back: a regular file seeks; a
// pipe keeps its first KEPT_BYTES while they may still be asked for again,
// and streams past them, passing over what a seek forward skips. So a pipe
// takes bounded memory whatever it holds, and can go back only within the
// bytes it kept, while it has read none past them. For libsndfile, which
// reads a file from its start after meristo's walk refused it, a pipe is
// first made a file (spool).
class ByteStream {
public:
    static constexpr std::size_t KEPT_BYTES = 1024 * 1024;

    // An input that knows its length is taken as one that seeks; one that does not is treated as a
    // pipe.
    explicit ByteStream(Input& input) : input_(input), seekable_(input.length().has_value()) {}

    std::optional<std::uint64_t> length() const {
        return spool_ ? std::optional(spoolLength_) : input_.length();
    }
    std::uint64_t position() const { return position_; }

    std::size_t read(std::span<std::uint8_t> bytes) {
        std::size_t done = 0;
        if (spool_) {
            done = std::fread(bytes.data(), 1, bytes.size(), spool_.get());
            if (done < bytes.size() && std::ferror(spool_.get()))
                throw FileError("read failed: the temporary file of the input");
            position_ += done;
            return done;
        }
        // Kept bytes are handed out first and the input gives the rest, so one read can span both.
        // With 100 bytes kept, the position at 90 and 30 asked for, 10 are copied and 20 are read.
        if (!seekable_ && position_ < kept_.size()) {
            done = std::min<std::size_t>(bytes.size(), kept_.size() - position_);
            std::memcpy(bytes.data(), kept_.data() + position_, done);
        }
        if (done < bytes.size()) {
            const std::size_t got = input_.readFull(bytes.subspan(done));
            // kept_ must be an unbroken run from offset 0, so bytes are added only while all that
            // was read is kept. The first read to overrun KEPT_BYTES leaves read_ above
            // kept_.size(), and nothing is kept after it.
            if (!seekable_ && keeping_ && read_ == kept_.size()) {
                const std::size_t keep = std::min(got, KEPT_BYTES - kept_.size());
                kept_.insert(kept_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                             bytes.begin() + static_cast<std::ptrdiff_t>(done + keep));
            }
            read_ += got;
            done += got;
        }
        // The position moves before dropPassed, which compares it with the end of the kept bytes.
        position_ += done;
        dropPassed();
        return done;
    }

    // False where the stream cannot reach the offset: a pipe that did not
    // keep what lies between it and the offset, or that ends before it.
    bool seek(std::uint64_t offset) {
        if (spool_) {
            if (!seekTo(spool_.get(), offset)) return false;
            position_ = offset;
            return true;
        }
        if (seekable_) {
            input_.seek(offset);
            position_ = offset;
            return true;
        }
        // Here only position_ moves, and a later read takes the bytes from kept_. With 300 bytes
        // read and kept, a seek to 40 works; once more was read than kept, just the offset read_
        // itself is accepted.
        if (offset <= read_) {
            // Within what was read: only the kept bytes can be read again.
            if (read_ > kept_.size() && offset < read_) return false;
            position_ = offset;
            return true;
        }
        std::uint8_t scrap[64 * 1024];
        // A pipe goes forward by reading into scrap. It goes through read, so skipped bytes are
        // still kept while there is room, and a later seek can go back over them.
        while (position_ < offset) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scrap, offset - position_));
            if (read({scrap, want}) == 0) return false;
        }
        return true;
    }

#ifdef AUDKIT_WITH_SNDFILE
    // Makes a pipe a file that seeks: the bytes it kept and the rest of the
    // input, copied to an anonymous temporary file, which libsndfile then
    // reads as it reads a named file (it may read all of a file before
    // going back to its samples). False where the pipe has passed bytes it
    // did not keep. Throws FileError when the temporary cannot hold it.
    bool spool() {
        // Also true after a first call, so spooling twice does no harm.
        if (seekable_) return true;
        // The copy is the kept bytes followed by what the input still has, which makes the whole
        // input only if no byte was read without being kept.
        if (read_ != kept_.size()) return false;
        // A file from std::tmpfile is removed when it is closed, which CloseFile does when the
        // stream is destroyed.
        spool_.reset(std::tmpfile());
        if (!spool_)
            throw FileError("no temporary file to hold the input: " +
                            std::string(std::strerror(errno)));
        const auto put = [&](const std::uint8_t* bytes, std::size_t count) {
            if (std::fwrite(bytes, 1, count, spool_.get()) != count)
                throw FileError("the input does not fit in a temporary file: " +
                                std::string(std::strerror(errno)));
        };
        put(kept_.data(), kept_.size());
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (const std::size_t got = input_.read(buffer)) put(buffer.data(), got);
        // Bytes still in the C library's buffer may fail to reach a full disk. The flush brings
        // that out here, where it can be reported as such.
        if (std::fflush(spool_.get()) != 0)
            throw FileError("the input does not fit in a temporary file: " +
                            std::string(std::strerror(errno)));
        // All writes followed one another from offset 0, so the write position is the length.
        spoolLength_ = static_cast<std::uint64_t>(offsetOf(spool_.get()));
        kept_.clear();
        kept_.shrink_to_fit();
        // From here on read and seek turn to spool_ before they look at this flag, so the input
        // itself is not touched again. The seek brings position_, left where the walk stopped,
        // back to 0.
        seekable_ = true;
        return seek(0);
    }
#endif

    // A read or seek that libsndfile's calls made and that threw: no
    // exception may pass through libsndfile's C frames, so the call returned
    // as failed, and the exception is thrown again once libsndfile returns.
    std::exception_ptr failure;
    void rethrowFailure() {
        // The exchange empties failure before the throw, so one failure is thrown once and does
        // not come back at a later call.
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }

    // The bytes before the position are no longer asked for.
    void stopKeeping() {
        // For a reader that will only go forward. Kept bytes ahead of the position stay until they
        // are read, since the pipe cannot give them again.
        keeping_ = false;
        dropPassed();
    }

private:
    Input& input_;
    bool seekable_;
    bool keeping_ = true;
    // The offset of the next byte handed out. On a pipe it falls behind read_ after a seek back
    // into the kept bytes.
    std::uint64_t position_ = 0;
    std::uint64_t read_ = 0;          // the bytes of a pipe read so far
    std::vector<std::uint8_t> kept_;  // the first of them, while they may be read again
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> spool_;  // a pipe made a file, for libsndfile
    std::uint64_t spoolLength_ = 0;

    // The 64-bit calls are needed on Windows, where long has 32 bits and std::fseek could not
    // reach past 2 GiB.
    static bool seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
        return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
        return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    }
    static std::int64_t offsetOf(std::FILE* file) {
#ifdef _WIN32
        return _ftelli64(file);
#else
        return ftello(file);
#endif
    }

    // Frees the kept bytes once the last of them is passed. With kept_ empty and read_ above 0,
    // seek then refuses to go back, as it should for bytes that are gone.
    void dropPassed() {
        if (seekable_ || keeping_ || kept_.empty() || position_ < kept_.size()) return;
        kept_.clear();
        kept_.shrink_to_fit();
    }
};

// meristo's walk through the RIFF structure to "data", with meristo's rules:
// the one walk of a WAV file, fed from the stream.
struct MeristoWalk {
    // When none, the walk found "data" and left the stream at its first byte.
    std::optional<WavRefusal> refusal;
    bool haveFmt = false;
    wav::FmtBlock fmt;
    std::uint32_t dataSize = 0;
};

// The reader does no reading of its own: it names an offset and a count, is fed what the stream
// has there, and is asked again until it reports the data chunk or the end. PcmSource relies on
// the stream being left at the first sample.
MeristoWalk walkToData(ByteStream& stream) {
    MeristoWalk walk;
    wav::RiffReader reader({.fileLength = stream.length().value_or(wav::UNKNOWN_LENGTH)});
    std::uint8_t record[wav::WAV_MIN_LENGTH];
    for (;;) {
        const wav::RiffStep step = reader.next();
        if (step.event == wav::RiffEvent::NeedInput) {
            std::size_t got = 0;
            if (stream.seek(step.offset) && reader.skipTo(step.offset))
                got = stream.read({record, step.bytes});
            // A short read is fed as it is. With no bytes at all, the reader is told that the
            // input is over, so it settles what a cut file means and the loop does not ask for the
            // same bytes for ever.
            if (got == 0 || !reader.feed({record, got})) reader.endInput();
        } else if (step.event == wav::RiffEvent::Data) {
            walk.dataSize = step.dataSize;
            if (!stream.seek(step.offset)) walk.refusal = WavRefusal::ChunkHeaderCut;
            break;
        } else if (step.event == wav::RiffEvent::End) {
            walk.refusal = step.refusal;
            break;
        }
    }
    // Filled in for a refused file too, as long as its format was read: the advice on a rate that
    // is too high and soundFacts both need the numbers of a file the walk did not take.
    walk.haveFmt = reader.formatRead() && reader.format().id == wav::fourcc("fmt ");
    if (walk.haveFmt) walk.fmt = reader.format();
    return walk;
}

// The samples of the "data" chunk, as meristo reads them.
class PcmSource : public SoundSource {
public:
    // The stream must stand at the first sample, as walkToData leaves it. The dropping of kept
    // bytes starts here, as nothing before the samples will be read again.
    PcmSource(ByteStream& stream, const MeristoWalk& walk, std::unique_ptr<ByteStream> owned)
        : stream_(stream), owned_(std::move(owned)) {
        sampleRate = static_cast<std::uint16_t>(walk.fmt.sampleRate);
        // An odd last byte is no sample: a dataSize of 7 counts as 6 bytes, which makes 3 samples.
        declaredSamples = (walk.dataSize & ~std::uint32_t{1}) / 2;
        left_ = *declaredSamples;
        description = "16-bit mono PCM";
        stream_.stopKeeping();
    }

    std::size_t read(std::span<std::int16_t> samples) override {
        // Bounded by left_, so that chunks which follow the data are not read as sound.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), left_));
        std::size_t got = 0;
        // The division by 2 drops half a sample at the end of a cut file: 7 bytes read count as 3
        // samples.
        if constexpr (std::endian::native == std::endian::little) {
            // The file's samples are the host's: read straight into place.
            got = stream_.read({reinterpret_cast<std::uint8_t*>(samples.data()), 2 * want}) / 2;
        } else {
            while (got < want) {
                const std::size_t n = std::min(want - got, sizeof bytes_ / 2);
                const std::size_t read = stream_.read({bytes_, 2 * n}) / 2;
                // The low byte comes first in the file: 0x34 then 0x12 gives 0x1234, whatever the
                // host's order.
                for (std::size_t i = 0; i < read; ++i)
                    samples[got + i] = static_cast<std::int16_t>(
                        static_cast<std::uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8));
                got += read;
                if (read < n) break;
            }
        }
        // Fewer than wanted means that the stream ended before the declared count. left_ goes to
        // 0, so later calls give 0 samples and do not try the input again.
        left_ = got < want ? 0 : left_ - got;
        return got;
    }

private:
    ByteStream& stream_;
    // Only keeps the stream alive; the reading goes through stream_, which refers to the same
    // object.
    std::unique_ptr<ByteStream> owned_;
    std::uint64_t left_ = 0;
    std::uint8_t bytes_[64 * 1024];
};

// Mono sound at full scale 1.0, before it is made 16-bit.
class MonoInput {
public:
    virtual ~MonoInput() = default;
    // Up to samples.size() samples; fewer only at the end.
    virtual std::size_t read(std::span<float> samples) = 0;
};

// A mono input read ahead on a thread of its own: libsndfile's decoding (of
// FLAC, say) is most of a long file's work, and goes on while this thread
// resamples the pieces before and makes them 16-bit. Its pieces come in
// order; its failure or interrupt is thrown here, where it would have been.
class ReadAhead : public MonoInput {
public:
    // inner read ahead; inner itself where no thread can be had.
    static std::unique_ptr<MonoInput> over(std::unique_ptr<MonoInput> inner) {
        std::unique_ptr<ReadAhead> ahead(new ReadAhead(std::move(inner)));
        try {
            // The thread holds a plain pointer. It stays right when the unique_ptr is moved to the
            // caller, since the object itself stays where it is.
            ahead->thread_ = platform::startIoThread([p = ahead.get()] { p->run(); });
        } catch (const std::system_error&) {
            return std::move(ahead->inner_);
        }
        return ahead;
    }
    ~ReadAhead() override {
        {
            // Set under the mutex, so the change cannot fall between the thread's test of stop_
            // and its going to sleep, where the notification would be missed.
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    std::size_t read(std::span<float> samples) override {
        std::size_t done = 0;
        while (done < samples.size()) {
            // No lock is needed for this copy: current_, at_ and ended_ are used by the reading
            // side alone.
            if (at_ < current_.size()) {
                const std::size_t n = std::min(samples.size() - done, current_.size() - at_);
                std::copy_n(current_.begin() + static_cast<std::ptrdiff_t>(at_), n,
                            samples.begin() + static_cast<std::ptrdiff_t>(done));
                done += n;
                at_ += n;
                continue;
            }
            if (ended_) break;
            std::unique_lock lock(mutex_);
            // The wait ends at least every 100 ms to look for an interrupt, since a thread held up
            // in a slow read notifies nobody. The loop tests again after each waking, whatever
            // caused it.
            while (full_.empty() && !finished_) {
                changed_.wait_for(lock, std::chrono::milliseconds(100));
                platform::endIfInterrupted();
            }
            // finished_ counts only once full_ is empty, so pieces read before a failure are
            // handed out before it is thrown. ended_ is set first, so a call after the throw gives
            // 0 samples.
            if (full_.empty()) {
                ended_ = true;
                if (error_) std::rethrow_exception(error_);
                break;
            }
            // The used piece goes back with its storage to be filled again, and the notification
            // wakes a thread that had no free piece to fill.
            free_.push_back(std::move(current_));
            current_ = std::move(full_.front());
            full_.pop_front();
            at_ = 0;
            changed_.notify_all();
        }
        return done;
    }

private:
    static constexpr std::size_t PIECE = 64 * 1024;
    // The limit on how far the thread runs ahead. With the one in current_, five pieces go round
    // at most, each of 65536 floats, or 1.25 MiB together.
    static constexpr int PIECES = 4;

    explicit ReadAhead(std::unique_ptr<MonoInput> inner) : inner_(std::move(inner)) {
        for (int i = 0; i < PIECES; ++i) free_.emplace_back();
    }

    // The body of the thread. It takes a free piece, fills it from inner_ and queues it, and holds
    // the mutex only to move pieces, so the reading side is not kept waiting through a decode.
    void run() {
        try {
            for (;;) {
                std::vector<float> piece;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
                    if (stop_) return;
                    piece = std::move(free_.back());
                    free_.pop_back();
                }
                // A piece that was used before has the capacity already, so this allocates only
                // the first time round.
                piece.resize(PIECE);
                const std::size_t got = inner_->read(piece);
                piece.resize(got);
                {
                    const std::lock_guard lock(mutex_);
                    // An empty piece is not queued, but still ends the sound: 131072 samples make
                    // two full pieces, and a third read of 0 sets finished_. The piece and the
                    // flag change under one lock, so the reader sees both together.
                    if (got > 0) full_.push_back(std::move(piece));
                    finished_ = got < PIECE;
                }
                changed_.notify_all();
                if (got < PIECE) return;
            }
        } catch (...) {
            {
                // An exception that left the thread's function would end the program, so it is
                // kept for read to throw on the other thread.
                const std::lock_guard lock(mutex_);
                error_ = std::current_exception();
                finished_ = true;
            }
            changed_.notify_all();
        }
    }

    std::unique_ptr<MonoInput> inner_;
    std::thread thread_;
    // Guards full_, free_, finished_, stop_ and error_, which both threads use. While the thread
    // runs, inner_ is the thread's alone.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> full_;  // read, in order
    std::vector<std::vector<float>> free_;
    bool finished_ = false;  // the thread read the last piece, or failed
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<float> current_;  // the piece being taken here
    std::size_t at_ = 0;
    bool ended_ = false;
};

// meristo's 16-bit samples at full scale 1.0, for a resampling.
class PcmMono : public MonoInput {
public:
    explicit PcmMono(std::unique_ptr<SoundSource> pcm) : pcm_(std::move(pcm)) {}

    std::size_t read(std::span<float> samples) override {
        std::size_t done = 0;
        while (done < samples.size()) {
            const std::size_t want = std::min(samples.size() - done, std::size(pcm16_));
            const std::size_t got = pcm_->read({pcm16_, want});
            // Dividing by a power of two is exact in a float: 16384 becomes 0.5 and -32768 becomes
            // -1.0. sixteenBitOf would give back the same numbers.
            for (std::size_t i = 0; i < got; ++i)
                samples[done + i] = static_cast<float>(pcm16_[i]) * (1.0f / 32768.0f);
            done += got;
            if (got < want) break;
        }
        return done;
    }

private:
    std::unique_ptr<SoundSource> pcm_;
    std::int16_t pcm16_[16 * 1024];
};

// A mono sound, resampled where asked, made 16-bit by sixteenBitOf.
class ShapedSource : public SoundSource {
public:
    ShapedSource(std::unique_ptr<MonoInput> mono, std::unique_ptr<Resampler> resampler)
        : mono_(std::move(mono)), resampler_(std::move(resampler)) {}

    // Hands out what ready_ holds and fills it again when it is used up, one piece of the mono
    // input at a time, until a piece comes short.
    std::size_t read(std::span<std::int16_t> samples) override {
        std::size_t done = 0;
        while (done < samples.size()) {
            if (at_ < ready_.size()) {
                const std::size_t n = std::min(samples.size() - done, ready_.size() - at_);
                // Samples are made 16-bit as they leave, so clipped covers just those handed out
                // so far.
                for (std::size_t i = 0; i < n; ++i)
                    samples[done + i] = sixteenBitOf(ready_[at_ + i], clipped);
                done += n;
                at_ += n;
                continue;
            }
            // Tested only after ready_ is used up, or the tail of the last piece would be lost.
            if (ended_) break;
            platform::endIfInterrupted();
            at_ = 0;
            std::size_t got = 0;
            if (resampler_) {
                piece_.resize(PIECE);
                got = mono_->read(piece_);
                // process appends, so what was already handed out has to go first.
                ready_.clear();
                // A resampler holds some samples back and may give none for a piece; the loop then
                // simply reads the next one.
                resampler_->process(std::span<const float>(piece_).first(got), ready_);
                // A short piece is the last one, so the resampler is ended in the same pass, and
                // the samples it held back follow that piece in ready_.
                if (got < PIECE) resampler_->process({}, ready_);
            } else {
                ready_.resize(PIECE);
                got = mono_->read(ready_);
                ready_.resize(got);
            }
            ended_ = got < PIECE;
        }
        return done;
    }

private:
    static constexpr std::size_t PIECE = 64 * 1024;
    std::unique_ptr<MonoInput> mono_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> piece_;
    std::vector<float> ready_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

// The refusal of a channel that the sound does not have.
std::string channelRefusal(const ChannelChoice& choice, unsigned channels) {
    return "--channel " + choice.given + ": the sound has " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels");
}

// Within single quotes the shell takes everything as it stands but the quote itself, so each quote
// closes the text, adds an escaped one and opens it again: a'b becomes 'a'\''b'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

#ifdef AUDKIT_WITH_SNDFILE

sf_count_t streamLength(void* user) {
    const auto length = static_cast<ByteStream*>(user)->length();
    return length ? static_cast<sf_count_t>(*length) : SF_COUNT_MAX;
}
sf_count_t streamSeek(sf_count_t offset, int whence, void* user) noexcept {
    auto& stream = *static_cast<ByteStream*>(user);
    try {
        // All three origins are brought to one offset from the start: -128 from the end of 1000
        // bytes is 872. A negative target is refused before the cast, which would turn it into a
        // huge offset.
        std::int64_t target = offset;
        if (whence == SEEK_CUR) target += static_cast<std::int64_t>(stream.position());
        if (whence == SEEK_END) {
            if (!stream.length()) return -1;
            target += static_cast<std::int64_t>(*stream.length());
        }
        if (target < 0 || !stream.seek(static_cast<std::uint64_t>(target))) return -1;
        return static_cast<sf_count_t>(stream.position());
    } catch (...) {
        stream.failure = std::current_exception();
        return -1;
    }
}
sf_count_t streamRead(void* bytes, sf_count_t count, void* user) noexcept {
    auto& stream = *static_cast<ByteStream*>(user);
    try {
        return static_cast<sf_count_t>(
            stream.read({static_cast<std::uint8_t*>(bytes), static_cast<std::size_t>(count)}));
    } catch (...) {
        stream.failure = std::current_exception();
        // To libsndfile 0 looks like the end of the file. Its callers here must therefore call
        // rethrowFailure afterwards, or a failed read would pass for a short sound.
        return 0;
    }
}
// Here to fill the table of calls; the file is opened for reading only.
sf_count_t streamWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t streamTell(void* user) {
    return static_cast<sf_count_t>(static_cast<ByteStream*>(user)->position());
}

// Joins libsndfile's names for the container and the coding with a comma. A part it does not know
// is left out, and with neither known the name is empty. The null file is right, as the question
// is about the library and not an open sound.
std::string formatName(int format) {
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    SF_FORMAT_INFO minor{};
    minor.format = format & SF_FORMAT_SUBMASK;
    std::string name;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name)
        name = major.name;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name)
        name += std::string(name.empty() ? "" : ", ") + minor.name;
    return name;
}

unsigned bitsOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        // Codings not listed, such as Vorbis, have no fixed sample size, and give 0.
        default: return 0;
    }
}

// The channels of any sound libsndfile reads made one: their mean, or the
// one chosen; at full scale 1.0.
class SndfileMono : public MonoInput {
public:
    SndfileMono(SNDFILE* file, const SF_INFO& info, const ChannelChoice& choice,
                std::unique_ptr<ByteStream> stream)
        : file_(file),
          channels_(static_cast<std::size_t>(info.channels)),
          choice_(choice),
          stream_(std::move(stream)) {
        // Room for FRAMES frames of interleaved channels: 8192 floats for stereo.
        frames_.resize(FRAMES * channels_);
        stream_->stopKeeping();
    }
    // The destructor's body runs before the members are destroyed, so stream_ is still there for
    // any call that sf_close makes back into it.
    ~SndfileMono() override { sf_close(file_); }

    std::size_t read(std::span<float> samples) override {
        std::size_t done = 0;
        while (done < samples.size()) {
            platform::endIfInterrupted();
            const auto want =
                static_cast<sf_count_t>(std::min<std::size_t>(FRAMES, samples.size() - done));
            const sf_count_t got = sf_readf_float(file_, frames_.data(), want);
            // Comes before got is looked at, because a read that threw shows up here only as a
            // short count.
            if (stream_) stream_->rethrowFailure();
            if (got <= 0) break;
            const float* frame = frames_.data();
            if (channels_ == 1) {
                std::copy(frame, frame + got, samples.data() + done);
                done += static_cast<std::size_t>(got);
            } else if (!choice_.mix) {
                // The index must be below channels_, which openSoundSource has checked; it is not
                // checked again here.
                for (sf_count_t f = 0; f < got; ++f, frame += channels_)
                    samples[done++] = frame[choice_.index];
            } else {
                // The mean cannot go beyond full scale unless a channel does: 0.5 and -0.25 make
                // 0.125.
                const float share = 1.0f / static_cast<float>(channels_);
                for (sf_count_t f = 0; f < got; ++f, frame += channels_) {
                    float sum = 0;
                    for (std::size_t c = 0; c < channels_; ++c) sum += frame[c];
                    samples[done++] = sum * share;
                }
            }
            if (got < want) break;
        }
        return done;
    }

private:
    static constexpr std::size_t FRAMES = 4096;
    SNDFILE* file_;
    std::size_t channels_;
    ChannelChoice choice_;
    std::unique_ptr<ByteStream> stream_;
    std::vector<float> frames_;
};

// libsndfile reads the input from its start through the stream, a named file
// as standard input, a regular file as a pipe: each one way.
SNDFILE* openWithSndfile(ByteStream& stream, SF_INFO& info) {
    // sf_open_virtual needs info zeroed for reading. Gives null when libsndfile does not take the
    // input or the pipe can no longer be read from its start; otherwise the caller has to close
    // the file.
    info = {};
    static SF_VIRTUAL_IO calls{streamLength, streamSeek, streamRead, streamWrite, streamTell};
    if (!stream.spool() || !stream.seek(0)) return nullptr;
    SNDFILE* const file = sf_open_virtual(&calls, SFM_READ, &info, &stream);
    // Looked at even when a file came back, since libsndfile may open a sound in spite of a failed
    // read. The file is closed before the throw, as nobody else holds it yet.
    if (stream.failure) {
        if (file != nullptr) sf_close(file);
        stream.rethrowFailure();
    }
    return file;
}

#endif

}  // namespace

bool haveSndfile() {
#ifdef AUDKIT_WITH_SNDFILE
    return true;
#else
    return false;
#endif
}

const std::vector<std::string>& encodeExtensions() {
    // Built at the first call and kept, so the reference stays good for the whole run.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> found{"wav"};
#ifdef AUDKIT_WITH_SNDFILE
        // Names libsndfile does not report for formats it reads.
        const std::pair<int, const char*> others[] = {{SF_FORMAT_AIFF, "aif"},
                                                      {SF_FORMAT_AU, "snd"}};
        const auto take = [&](int command, int countCommand) {
            int count = 0;
            sf_command(nullptr, countCommand, &count, sizeof count);
            for (int i = 0; i < count; ++i) {
                SF_FORMAT_INFO format{};
                // The index goes in through the field in which the call then returns the format
                // itself.
                format.format = i;
                // Raw sound is left out: it has no header, so libsndfile could not learn its rate
                // or channels from the file.
                if (sf_command(nullptr, command, &format, sizeof format) != 0 ||
                    !format.extension || (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW)
                    continue;
                found.push_back(format.extension);
                for (const auto& [major, name] : others)
                    if ((format.format & SF_FORMAT_TYPEMASK) == major) found.push_back(name);
            }
        };
        take(SFC_GET_FORMAT_MAJOR, SFC_GET_FORMAT_MAJOR_COUNT);
        take(SFC_GET_SIMPLE_FORMAT, SFC_GET_SIMPLE_FORMAT_COUNT);
#endif
        // Lower case comes first, so that spellings differing only in case become equal. The sort
        // then puts equal ones side by side, which std::unique needs.
        for (std::string& extension : found)
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return extensions;
}

std::string resampleAdvice(const std::string& name, std::uint32_t rate) {
    // Halving until the rate fits 16 bits keeps the ratio simple: 192000 goes to 96000 and then
    // 48000, and 88200 goes to 44100.
    std::uint32_t target = rate;
    while (target > 0xFFFF) target /= 2;
    const fs::path path = toPath(name);
    // The suggested file lies beside the source under a name of its own: a/b.flac at 96000 Hz
    // gives a/b-48000.wav.
    const std::string resampled = fromPath(
        path.parent_path() / toPath(fromPath(path.stem()) + "-" + std::to_string(target) + ".wav"));
    return "its sample rate " + std::to_string(rate) +
           " Hz is above the 65535 Hz of an AUD file; " +
           (haveResampler() ? "encode it with --rate " + std::to_string(target) + ", or " : "") +
           "resample it first: sox " + quotedForShell(name) + " -r " + std::to_string(target) +
           " " + quotedForShell(resampled);
}

// Tries the plain WAV walk first and libsndfile only after a refusal. When neither takes the
// input, the walk's refusal becomes the FileError.
std::unique_ptr<SoundSource> openSoundSource(Input& input, const std::string& name,
                                             const SoundShape& shape) {
    const auto shaped = [&](std::unique_ptr<MonoInput> mono, std::uint32_t rate,
                            std::optional<std::uint64_t> frames) -> std::unique_ptr<SoundSource> {
        // With no rate asked for, or the same one, no resampler is made and the count of frames
        // stands as it is.
        const std::uint32_t to = shape.rate.value_or(rate);
        auto source =
            std::make_unique<ShapedSource>(std::move(mono),
                                           to == rate ? nullptr : Resampler::create(rate, to));
        // Only the low 16 bits are kept, so a rate given in shape must be at most 65535 on
        // arrival.
        source->sampleRate = static_cast<std::uint16_t>(to);
        source->paced = to != rate;
        if (frames)
            source->declaredSamples = to == rate ? *frames : resampledLength(*frames, rate, to);
        return source;
    };
    auto stream = std::make_unique<ByteStream>(input);
    const MeristoWalk walk = walkToData(*stream);
    if (!walk.refusal) {
        // What the walk accepts has one channel, so "left" and "1" pass, and "right" is refused.
        if (!shape.channel.mix && shape.channel.index > 0)
            throw FileError(channelRefusal(shape.channel, 1));
        // Taken beforehand because the next call also moves stream, and the order in which
        // arguments are evaluated is not fixed.
        ByteStream& kept = *stream;
        auto pcm = std::make_unique<PcmSource>(kept, walk, std::move(stream));
        // With the rate unchanged the file's own samples go out as they are, with no way through
        // floats.
        if (!shape.rate || *shape.rate == pcm->sampleRate) return pcm;
        // Rate and count are copied out here, as pcm is moved away in the next call.
        const std::uint32_t rate = pcm->sampleRate;
        const auto frames = pcm->declaredSamples;
        auto source = shaped(std::make_unique<PcmMono>(std::move(pcm)), rate, frames);
        source->description = "16-bit mono PCM";
        return source;
    }
#ifdef AUDKIT_WITH_SNDFILE
    SF_INFO info;
    if (SNDFILE* file = openWithSndfile(*stream, info)) {
        std::string refusal;
        // The first check that fails gives the message. It also keeps a rate of 0 from reaching
        // resampledLength, which divides by it. A rate above 65535 passes only when shape names
        // another to resample to.
        if (info.channels < 1 || info.samplerate < 1)
            refusal = "no sound in the file";
        else if (info.samplerate > 0xFFFF && !shape.rate)
            refusal = resampleAdvice(name, static_cast<std::uint32_t>(info.samplerate));
        else if (!shape.channel.mix && shape.channel.index >= static_cast<unsigned>(info.channels))
            refusal = channelRefusal(shape.channel, static_cast<unsigned>(info.channels));
        if (!refusal.empty()) {
            // No SndfileMono owns the file yet, so it has to be closed by hand before the throw.
            sf_close(file);
            throw FileError(refusal);
        }
        std::optional<std::uint64_t> frames;
        // SF_COUNT_MAX means a length that libsndfile does not know. It becomes none, so it is not
        // declared as a count, and the sound is read ahead as a long one would be.
        if (info.frames != SF_COUNT_MAX && info.frames >= 0)
            frames = static_cast<std::uint64_t>(info.frames);
        const std::string description = formatName(info.format);
        const int coding = info.format & SF_FORMAT_SUBMASK;
        const bool compressed =
            (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC || coding == SF_FORMAT_VORBIS ||
            coding == SF_FORMAT_OPUS ||
            (coding >= SF_FORMAT_MPEG_LAYER_I && coding <= SF_FORMAT_MPEG_LAYER_III);
        // libsndfile's calls hold the address of the ByteStream, which does not change when its
        // unique_ptr is moved. From here on the new object closes the file.
        std::unique_ptr<MonoInput> mono =
            std::make_unique<SndfileMono>(file, info, shape.channel, std::move(stream));
        // A long sound is decoded ahead, while this thread shapes it.
        if (!frames || *frames >= platform::PARALLEL_MIN_SAMPLES)
            mono = ReadAhead::over(std::move(mono));
        auto source = shaped(std::move(mono), static_cast<std::uint32_t>(info.samplerate), frames);
        source->description = description;
        // Adds to what shaped has set for a resampled sound, so either reason is enough.
        source->paced = source->paced || compressed;
        return source;
    }
#endif
    // Reached when libsndfile did not open the input or is not in the build. The refusal has a
    // value here, since a walk without one has returned above.
    if (walk.refusal == WavRefusal::RateAbove16Bits)
        throw FileError(resampleAdvice(name, walk.fmt.sampleRate));
    throw FileError(wavRefusalText(*walk.refusal));
}

// Follows the same order as openSoundSource, the walk and then libsndfile, but reads no samples
// through a source. A change to what one of them accepts has to be made in the other too.
SoundFacts soundFacts(Input& input, const std::string& name) {
    SoundFacts facts;
    auto stream = std::make_unique<ByteStream>(input);
    const MeristoWalk walk = walkToData(*stream);
    facts.meristoTakes = !walk.refusal;
    facts.readable = walk.haveFmt;
    if (walk.haveFmt) {
        facts.sampleRate = walk.fmt.sampleRate;
        facts.channels = walk.fmt.channels;
        facts.bits = walk.fmt.bitsPerSample;
        facts.format = walk.fmt.formatTag == 1   ? "PCM"
                       : walk.fmt.formatTag == 3 ? "IEEE float"
                       : walk.fmt.formatTag == 0xFFFE
                           ? "WAVE_FORMAT_EXTENSIBLE"
                           : "format tag " + std::to_string(walk.fmt.formatTag);
    }
    if (facts.meristoTakes) {
        facts.encodeTakes = true;
        facts.frames = (walk.dataSize & ~std::uint32_t{1}) / 2;
        // A pipe has no length to compare with, so its declared count is reported unchecked.
        if (const auto length = input.length()) {
            // The stream stands at the first sample, so the rest of the file is its data at most.
            // A file of 1044 bytes with data at 44 holds 500 samples; if 600 are declared, 500 are
            // reported. The min keeps the subtraction from going below 0.
            const std::uint64_t there = (*length - std::min(*length, stream->position())) / 2;
            if (there < *facts.frames) {
                // encode takes the samples there are, with a warning.
                facts.meristoTakes = false;
                facts.reason = "meristo: the data chunk declares " + std::to_string(*facts.frames) +
                               " samples, the file holds " + std::to_string(there) +
                               " (unexpected end of file)";
                facts.frames = there;
            }
        }
        return facts;
    }
    // Stands as the reason if libsndfile does not open the input either.
    facts.reason = walk.refusal == WavRefusal::RateAbove16Bits
                       ? resampleAdvice(name, walk.fmt.sampleRate)
                       : wavRefusalText(*walk.refusal);
#ifdef AUDKIT_WITH_SNDFILE
    SF_INFO info;
    if (SNDFILE* file = openWithSndfile(*stream, info)) {
        // What libsndfile found replaces the facts taken from the walk's format.
        facts.readable = true;
        facts.sampleRate = static_cast<std::uint32_t>(info.samplerate);
        facts.channels = static_cast<unsigned>(info.channels);
        facts.bits = bitsOf(info.format);
        facts.format = formatName(info.format);
        if (info.frames != SF_COUNT_MAX) facts.frames = static_cast<std::uint64_t>(info.frames);
        sf_close(file);
        // No --rate is known here, so a sound above 65535 Hz counts as not taken, and the advice
        // on resampling replaces meristo's reason.
        facts.encodeTakes = info.samplerate <= 0xFFFF;
        facts.reason = facts.encodeTakes
                           ? "meristo: " + facts.reason
                           : resampleAdvice(name, static_cast<std::uint32_t>(info.samplerate));
    }
#endif
    return facts;
}

}  // namespace audkit
