#pragma once
// What a file holds, without converting it: an AUD file's rate, length,
// chunks and warnings and whether tolvane takes it; a WAV (or other sound)
// file's format and length and whether meristo or encode takes it; any other
// file is "not a sound file audkit reads" and fails. As text, as one JSON
// object per file per line (an error object for a file that failed), or, as
// soxi gives them for scripts, one figure per file per line and the totals.

#include <cstdint>
#include <mutex>
#include <string>

#include "batch.hpp"
#include "plan.hpp"

namespace audkit {

// The one figure of each file that -D, -r or -s print in place of its report.
enum class InfoFigure { None, Duration, Rate, Samples };

// The sums of -T over the files read, from the threads that read them.
class InfoTotals {
public:
    void add(std::uint64_t samples, double seconds);
    // The closing line(s) of -T: the figure's total, or with none the count
    // of files and their duration.
    std::string text(InfoFigure figure) const;

private:
    mutable std::mutex mutex_;
    std::uint64_t files_ = 0;
    std::uint64_t samples_ = 0;
    double seconds_ = 0;
};

struct InfoRequest {
    bool json = false;
    InfoFigure figure = InfoFigure::None;
    InfoTotals* totals = nullptr;  // -T
};

FileReport infoFile(const PlannedFile& file, const InfoRequest& request);

// What a named file is, as info tells it: for the words of a command given
// the other kind ("not an AUD file (use audkit encode)").
enum class FileKind { Aud, Sound, Other };
FileKind kindOfFile(const std::string& name);

}  // namespace audkit
