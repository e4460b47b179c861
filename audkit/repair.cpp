/*
 * Repairs an AUD file in two passes over the same input. walkFile lets the library's aud_repair
 * walk judge one chunk at a time, fed by Windows, and counts the verdicts in a Plan. The first
 * pass has no sink and only counts; repairFile then returns a refusal, finds nothing to do, or
 * reports a dry run, all before an output exists. Otherwise the second pass makes the same walk
 * with a sink that writes each kept chunk behind the header the first pass arrived at. The output
 * is committed only if both passes end with the same header.
 */
#include "repair.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "audformat.h"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"
#include "file_io.hpp"
#include "platform/interrupt.hpp"
#include "toolrules/paths.hpp"

namespace audkit {

namespace {

std::string reasonText(aud_status status) { return aud_strerror(status); }

// The bytes of a file from an offset on that the library's repair walk asks
// for, read once, in order, through one buffer.
class Windows {
public:
    Windows(Input& input, std::uint64_t length)
        : input_(input), length_(length), buffer_(std::make_unique<std::uint8_t[]>(BYTES)) {
        input_.seek(0);
    }

    // Returns the bytes from offset on, AUD_REPAIR_WINDOW of them or as many as are left before
    // length_. The offset must not lie beyond length_, or the subtraction wraps; at length_ itself
    // the span is empty. The span points into the buffer, so it holds only until the next call.
    std::span<const std::uint8_t> at(std::uint64_t offset) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(AUD_REPAIR_WINDOW, length_ - offset));
        // The input's read position is always start_ + held_. An offset outside the buffered range
        // therefore needs a seek and an empty buffer, while one exactly at its end goes on reading
        // without a seek.
        if (offset < start_ || offset > start_ + held_) {
            input_.seek(offset);
            start_ = offset;
            held_ = 0;
        } else if (offset + want > start_ + held_) {
            // The unread tail moves to the front to make room. With a window of W and 4W bytes
            // held from 0, a request at 3.5W keeps 0.5W, sets start_ to 3.5W and leaves room for
            // 3.5W more. The ranges can overlap, hence memmove.
            const std::size_t keep = static_cast<std::size_t>(start_ + held_ - offset);
            std::memmove(buffer_.get(), buffer_.get() + (offset - start_), keep);
            start_ = offset;
            held_ = keep;
        }
        while (held_ < want) {
            platform::endIfInterrupted();
            // Fills the whole free buffer and not just the window, so that several windows come
            // from one read, but never goes past the length measured at the start, even if the
            // file has grown.
            const std::size_t room = static_cast<std::size_t>(
                std::min<std::uint64_t>(BYTES - held_, length_ - (start_ + held_)));
            const std::size_t got = input_.read({buffer_.get() + held_, room});
            // Room is above zero here, since want ends within length_, so an empty read means the
            // file is now shorter than it was when measured.
            if (got == 0) throw FileError("the file changed while read");
            held_ += got;
        }
        return {buffer_.get() + (offset - start_), want};
    }

private:
    static constexpr std::size_t BYTES = 4 * AUD_REPAIR_WINDOW;
    Input& input_;
    std::uint64_t length_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t start_ = 0;  // the file offset of the buffer's first byte
    std::size_t held_ = 0;
};

// What the walk decided, counted for the report.
struct Plan {
    std::optional<aud_status> refusal;  // the header's
    std::uint64_t kept = 0;             // chunks, mended and shortened ones included
    std::uint64_t mended = 0;
    // The offset and reason of the first one mean something only when the count beside them is
    // above zero; the same goes for the dropped chunks below.
    std::uint64_t firstMended = 0;
    aud_status firstMendedReason = AUD_OK;
    std::uint64_t droppedChunks = 0;
    std::uint64_t droppedChunkBytes = 0;
    std::uint64_t firstDropped = 0;
    aud_status firstDroppedReason = AUD_OK;
    bool shortened = false;
    std::uint64_t shortenedAt = 0;
    std::uint16_t shortenedTo = 0;
    // Stays 0 when the header is refused, as the walk then never reaches a chunk.
    std::uint64_t end = 0;  // the bytes from here to the file's end are dropped
    aud_status endReason = AUD_OK;
    bool unchanged = true;  // every chunk kept as it is, and the header too
    aud::AudHeader header;  // as the file holds it
    aud_repair walk{};      // at its end: the sizes and the header of the file repaired
};

using ChunkSink = std::function<void(const aud_repair&, std::span<const std::uint8_t>)>;

// The library's walk over the file; each chunk kept goes to sink with the
// codes it keeps.
Plan walkFile(Input& input, std::uint64_t length, const ChunkSink& sink) {
    // The walk's state lives inside the plan, so the plan returned carries the final sizes and
    // header without a copy at each exit.
    Plan plan;
    Windows windows(input, length);
    aud_repair& r = plan.walk;
    const std::span<const std::uint8_t> start = windows.at(0);
    if (aud_repair_start(start.data(), start.size(), length, &r) != AUD_OK)
        throw FileError("the file changed while read");
    // An end before the first chunk means the header itself was refused. The plan goes back with
    // only the refusal and the walk filled in, so callers must test refusal before they use the
    // rest.
    if (r.action == AUD_REPAIR_END) {
        plan.refusal = r.reason;
        return plan;
    }
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> header{};
    std::memcpy(header.data(), start.data(), header.size());
    plan.header = aud::parseAudHeader(header.data());
    for (;;) {
        const std::span<const std::uint8_t> window = windows.at(r.offset);
        if (aud_repair_next(window.data(), window.size(), length, &r) != AUD_OK)
            throw FileError("the file changed while read");
        switch (r.action) {
            case AUD_REPAIR_MEND:
                if (plan.mended++ == 0) {
                    plan.firstMended = r.chunk_offset;
                    plan.firstMendedReason = r.reason;
                }
                // A mended chunk is also a kept one: it is counted and passed to the sink with the
                // others.
                [[fallthrough]];
            case AUD_REPAIR_KEEP:
            case AUD_REPAIR_SHORTEN:
                ++plan.kept;
                if (r.action == AUD_REPAIR_SHORTEN) {
                    plan.shortened = true;
                    plan.shortenedAt = r.chunk_offset;
                    plan.shortenedTo = r.comp_size;
                }
                if (r.action != AUD_REPAIR_KEEP) plan.unchanged = false;
                // The codes are cut from the current window, so the sink must use them before the
                // next turn of the loop refills the buffer. The chunk header is left out because
                // the sink takes it from r.chunk_header, which may differ from the file's.
                if (sink) sink(r, window.subspan(aud::AUD_CHUNK_HEADER_SIZE, r.comp_size));
                break;
            case AUD_REPAIR_DROP:
                if (plan.droppedChunks++ == 0) {
                    plan.firstDropped = r.chunk_offset;
                    plan.firstDroppedReason = r.reason;
                }
                // Counts the chunk header along with its codes. Bytes cut off at the end of the
                // file are not in this sum; the report works them out from plan.end.
                plan.droppedChunkBytes += aud::AUD_CHUNK_HEADER_SIZE + r.comp_size;
                plan.unchanged = false;
                break;
            default:
                plan.end = r.offset;
                plan.endReason = r.reason;
                // Intact chunks are not enough for an unchanged file: the walk must also end
                // exactly at the file's length, and the header it arrived at must match the one
                // read.
                if (r.offset != length || std::memcmp(r.file_header, header.data(), 12) != 0)
                    plan.unchanged = false;
                return plan;
        }
    }
}

std::string bytesAt(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

// The report of a repair made (done) or of one a dry run would make.
std::string reportOf(const Plan& plan, std::uint64_t length, bool done) {
    const aud_repair& r = plan.walk;
    const aud::AudHeader& before = plan.header;
    const auto verb = [done](const char* past, const char* present) {
        return std::string(done ? past : present);
    };
    std::string text = (done ? "repaired: " : "would repair: ") + verb("kept ", "keep ") +
                       std::to_string(plan.kept) + " chunks (" + std::to_string(r.data_size) +
                       " bytes, " + std::to_string(aud::samplesOfPcm(r.pcm_bytes)) + " samples)";
    if (plan.mended == 1)
        text += ", " + verb("mended", "mend") + " the chunk header " + bytesAt(plan.firstMended) +
                " (" + reasonText(plan.firstMendedReason) + ")";
    else if (plan.mended > 1)
        text += ", " + verb("mended ", "mend ") + std::to_string(plan.mended) +
                " chunk headers (the first " + bytesAt(plan.firstMended) + ": " +
                reasonText(plan.firstMendedReason) + ")";
    if (plan.shortened)
        text += ", " + verb("cut", "cut") + " the chunk " + bytesAt(plan.shortenedAt) + " to the " +
                std::to_string(plan.shortenedTo) + " code bytes the file holds";
    if (plan.droppedChunks == 1)
        text += ", " + verb("dropped", "drop") + " the chunk " + bytesAt(plan.firstDropped) + " (" +
                std::to_string(plan.droppedChunkBytes) +
                " bytes: " + reasonText(plan.firstDroppedReason) + ")";
    else if (plan.droppedChunks > 1)
        text += ", " + verb("dropped ", "drop ") + std::to_string(plan.droppedChunks) +
                " chunks (" + std::to_string(plan.droppedChunkBytes) + " bytes; the first " +
                bytesAt(plan.firstDropped) + ": " + reasonText(plan.firstDroppedReason) + ")";
    // With a length of 1000 and an end of 900 this reports 100 bytes from byte 900; a walk that
    // reached the end of the file adds nothing.
    if (plan.end < length)
        text += ", " + verb("dropped ", "drop ") + std::to_string(length - plan.end) +
                " bytes from byte " + std::to_string(plan.end) + " (" + reasonText(plan.endReason) +
                ")";
    text += "; the header " + verb("said", "says") + " dataSize " +
            std::to_string(before.dataSize) + ", outSize " + std::to_string(before.outSize) +
            ", it " + verb("now says ", "would say ") + std::to_string(r.data_size) + ", " +
            std::to_string(r.pcm_bytes);
    if (!done) text += "; nothing written";
    return text;
}

}  // namespace

FileReport repairFile(const PlannedFile& file, bool replace, bool dryRun) {
    FileReport report;
    // Optional so that the input can be destroyed before the commit, ahead of the end of the
    // function.
    std::optional<Input> input;
    input.emplace(file.input);
    if (!input->length()) throw FileError("repair needs a file it can read twice, not a pipe");
    const std::uint64_t length = *input->length();

    const Plan plan = walkFile(*input, length, {});
    if (plan.refusal) return failedWith("cannot repair it: " + reasonText(*plan.refusal));
    // Tested before the count of kept chunks, so that a consistent file without any chunk is left
    // alone and not reported as beyond repair.
    if (plan.unchanged) {
        report.notes.push_back(dryRun ? "consistent already; nothing to do"
                                      : "consistent already; left alone");
        if (!dryRun && file.output != file.input)
            report.notes.back() += " (no " + file.output + " written)";
        return report;
    }
    if (plan.kept == 0) {
        std::string reason = "cannot repair it: no whole chunk";
        if (plan.end < length)
            reason += "; " + reasonText(plan.endReason) + " (the chunk at byte " +
                      std::to_string(plan.end) + ")";
        return failedWith(reason);
    }
    if (dryRun) {
        report.notes.push_back(reportOf(plan, length, false));
        return report;
    }

    const bool inPlace = file.output == file.input;
    if (file.makeParents) fs::create_directories(toPath(file.output).parent_path());
    // In place the output's name is always taken, by the input itself, so replacing it does not
    // depend on the replace option.
    Output output(file.output, replace || inPlace);
    // The walk's first pass gave the header of the file it keeps: it comes
    // first, so that an output that cannot go back (a pipe) gets it too.
    output.write({plan.walk.file_header, aud::AUD_HEADER_SIZE});
    const Plan written =
        walkFile(*input, length, [&](const aud_repair& r, std::span<const std::uint8_t> codes) {
            output.write({r.chunk_header, aud::AUD_CHUNK_HEADER_SIZE});
            output.write(codes);
        });
    // The header went out before the chunks, on the word of the first pass. If the second pass
    // arrives at another one, the file changed in between and header and chunks may disagree, so
    // this throws before the commit.
    if (std::memcmp(written.walk.file_header, plan.walk.file_header, aud::AUD_HEADER_SIZE) != 0)
        throw FileError("the file changed while read");
    // In place the output takes the input's name, so the input is let go first; Windows, for one,
    // can refuse to replace a file that is still open.
    input.reset();
    output.commit();
    report.notes.push_back(reportOf(plan, length, true));
    return report;
}

}  // namespace audkit
