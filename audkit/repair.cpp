#include "repair.hpp"

#include <array>
#include <memory>

#include "aud_messages.hpp"
#include "aud_scan.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/aud_writer.hpp"
#include "audformat/status.hpp"
#include "file_io.hpp"
#include "interrupts.hpp"
#include "paths.hpp"

namespace audkit {

FileReport repairFile(const PlannedFile& file, bool replace) {
    FileReport report;
    std::optional<Input> input;
    input.emplace(file.input);
    if (!input->length()) throw FileError("repair needs a file it can read twice, not a pipe");
    const AudScan scan = scanAud(*input);
    const std::uint64_t length = *scan.fileLength;
    if (aud::isHeaderRefusal(scan.chunksEnd.status))
        return failedWith("cannot repair it: " + readerEndReason(scan.chunksEnd));
    if (consistent(scan)) {
        report.notes.push_back("consistent already; left alone");
        if (file.output != file.input) report.notes.back() += " (no " + file.output + " written)";
        return report;
    }
    if (scan.chunks == 0) {
        std::string reason = "cannot repair it: no whole chunk";
        if (scan.chunksEnd.status != aud::Status::Ok)
            reason += "; " + readerEndReason(scan.chunksEnd);
        return failedWith(reason);
    }

    // Chunks taken as found are bounded by the file's end alone, and an AUD
    // header counts their bytes in 32 bits.
    aud::AudHeader repaired;
    if (aud::audHeaderForChunks(scan.header.sampleRate, scan.chunkBytes, scan.pcmBytes, repaired) !=
        aud::Status::Ok)
        return failedWith("cannot repair it: its whole chunks hold " +
                          std::to_string(scan.chunkBytes) +
                          " bytes, more than an AUD header can count");

    const bool inPlace = file.output == file.input;
    if (file.makeParents) fs::create_directories(toPath(file.output).parent_path());
    Output output(file.output, replace || inPlace);
    std::array<std::uint8_t, aud::AUD_HEADER_SIZE> header{};
    aud::serializeAudHeader(repaired, header.data());
    output.write(header);
    // The whole chunks are the bytes that follow the header up to their end.
    input->seek(aud::AUD_HEADER_SIZE);
    constexpr std::size_t COPY_BYTES = 256 * 1024;
    const auto buffer = std::make_unique<std::uint8_t[]>(COPY_BYTES);
    for (std::uint64_t left = scan.chunkBytes; left > 0;) {
        stopIfInterrupted();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, COPY_BYTES));
        if (input->readFull({buffer.get(), want}) != want)
            throw FileError("the file changed while read");
        output.write({buffer.get(), want});
        left -= want;
    }
    input.reset();
    output.commit();

    std::string kept = "repaired: kept " + std::to_string(scan.chunks) + " chunks (" +
                       std::to_string(scan.chunkBytes) + " bytes, " +
                       std::to_string(aud::samplesOfPcm(scan.pcmBytes)) + " samples)";
    const std::uint64_t dropped = length - aud::AUD_HEADER_SIZE - scan.chunkBytes;
    if (dropped > 0)
        kept += ", dropped " + std::to_string(dropped) + " bytes from byte " +
                std::to_string(aud::AUD_HEADER_SIZE + scan.chunkBytes) + " (" +
                aud::statusText(scan.chunksEnd.status) + ")";
    kept += "; the header said dataSize " + std::to_string(scan.header.dataSize) + ", outSize " +
            std::to_string(scan.header.outSize) + ", it now says " +
            std::to_string(scan.chunkBytes) + ", " + std::to_string(scan.pcmBytes);
    report.notes.push_back(kept);
    return report;
}

}  // namespace audkit
