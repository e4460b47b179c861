/*
 * Describes sound files as text, as a JSON line or as one bare figure, and adds them up for a
 * total. infoFile() opens the input and picks a path by whether it has a length: a regular file
 * can be probed, rewound and read as AUD or another sound, while a stream is read once and only as
 * AUD. Both paths end in a Found, from which the requested form is picked, or in none, which
 * becomes a failure. kindOfFile() applies the same signature test for callers that only need to
 * know what a file is. The totals are guarded by a mutex, so several threads may add to them.
 */
#include "info.hpp"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "toolrules/aud_facts.hpp"
#include "toolrules/aud_scan.hpp"
#include "audformat/aud_limits.hpp"
#include "file_io.hpp"
#include "platform/interrupt.hpp"
#include "sound_source.hpp"

namespace audkit {

namespace {

using nlohmann::json;

// 44100 samples at 22050 Hz give 2.0; a rate of 0 gives 0 instead of a division by zero.
double secondsOf(std::uint64_t samples, std::uint32_t rate) {
    return rate > 0 ? static_cast<double>(samples) / rate : 0.0;
}

// Values that are not known are written as null, so the keys are the same for each sound.
json soundJson(const std::string& name, const SoundFacts& facts) {
    json object = {
        {"file", name},
        {"type", "wav"},
        {"sample_rate", facts.sampleRate},
        {"channels", facts.channels},
        {"bits", facts.bits},
        {"format", facts.format},
        {"frames", facts.frames ? json(*facts.frames) : json(nullptr)},
        {"duration",
         facts.frames ? json(secondsOf(*facts.frames, facts.sampleRate)) : json(nullptr)},
        {"meristo", facts.meristoTakes},
        {"encode", facts.encodeTakes},
        {"reason", facts.reason.empty() ? json(nullptr) : json(facts.reason)},
    };
    return object;
}

std::string soundText(const std::string& name, const SoundFacts& facts) {
    std::string text = name + ": ";
    text += (facts.format.empty() ? std::string("sound") : facts.format) + ", " +
            std::to_string(facts.sampleRate) + " Hz, " + std::to_string(facts.channels) +
            (facts.channels == 1 ? " channel" : " channels");
    if (facts.bits) text += ", " + std::to_string(facts.bits) + " bits";
    // This tests whether the count is known, not whether it is positive: a known count of 0 is
    // printed as "0 frames".
    if (facts.frames) text += ", " + std::to_string(*facts.frames) + " frames";
    text += "\n";
    if (facts.frames)
        text += durationLine(secondsOf(*facts.frames, facts.sampleRate), *facts.frames);
    // True only for a known count of 0. An empty optional does not equal 0, so an unknown count
    // goes on to the branches below.
    if (facts.encodeTakes && facts.frames == 0)
        text +=
            std::string("  ") +
            (facts.meristoTakes ? "meristo and audkit encode take it" : "audkit encode takes it") +
            "; " + NO_SAMPLES_NOTE + "\n";
    else if (facts.meristoTakes)
        text += "  meristo and audkit encode take it\n";
    else if (facts.encodeTakes)
        text += std::string("  audkit encode takes it") +
                (facts.format == "PCM" && facts.channels == 1 && facts.bits == 16
                     ? "; "
                     : " (made 16-bit mono); ") +
                facts.reason + "\n";
    else
        text += "  neither meristo nor audkit encode takes it: " + facts.reason + "\n";
    return text;
}

// What info found of one file: its report, and its figures for -D, -r, -s, -T.
struct Found {
    json object;
    std::string text;
    std::uint32_t rate = 0;
    std::uint64_t samples = 0;
    double seconds = 0;
};

// The object is built first because the text and the duration are both taken from it, which keeps
// the three forms in agreement. Its "duration" must be a number: get<double>() throws on null.
Found foundOfAud(const std::string& name, const AudScan& scan) {
    Found found;
    found.object = audJson(name, scan);
    found.text = audText(name, found.object);
    found.rate = scan.header.sampleRate;
    found.samples = aud::samplesOfPcm(scan.pcmBytes);
    found.seconds = found.object["duration"].get<double>();
    return found;
}

// Standard input is read as an AUD file: the bytes read to tell are given
// to the scan first.
std::optional<Found> describeStream(Input& input, const std::string& name) {
    std::uint8_t first[AUD_SIGNATURE_BYTES];
    const std::size_t got = input.readFull(first);
    if (!looksLikeAud({first, got}, std::nullopt)) return std::nullopt;
    std::size_t given = 0;
    ScanInput source;
    // Replays the saved bytes, then goes on with the stream. With 8 bytes saved and requests of 5,
    // the calls return 5, then 3, then what the input gives. A short count is therefore not the
    // end; only 0 is. The lambda refers to locals, so the scan must finish before this function
    // returns.
    source.read = [&](std::span<std::uint8_t> bytes) {
        platform::endIfInterrupted();
        if (given < got) {
            const std::size_t n = std::min(bytes.size(), got - given);
            std::memcpy(bytes.data(), first + given, n);
            given += n;
            return n;
        }
        return input.read(bytes);
    };
    source.seek = [](std::uint64_t) {};  // a stream of unknown length is read once
    return foundOfAud(name, scanAud(source));
}

std::optional<Found> describeFile(Input& input, const std::string& name) {
    std::uint8_t first[AUD_SIGNATURE_BYTES];
    const std::size_t got = input.readFull(first);
    // The probe moved the file position; the scan or soundFacts() must start at the first byte
    // again.
    input.seek(0);
    if (looksLikeAud({first, got}, input.length())) return foundOfAud(name, scanAud(input));
    const SoundFacts facts = soundFacts(input, name);
    if (!facts.readable) return std::nullopt;
    Found found;
    found.object = soundJson(name, facts);
    found.text = soundText(name, facts);
    found.rate = facts.sampleRate;
    // An unknown count becomes 0 here, and so do the seconds: -s prints 0 and the totals gain
    // nothing, while the JSON object still says null.
    found.samples = facts.frames.value_or(0);
    found.seconds = secondsOf(found.samples, facts.sampleRate);
    return found;
}

// The indent of -1 keeps the object on one line. File names may hold bytes that are not UTF-8, on
// which dump() throws by default; the replace handler writes a replacement character instead.
std::string jsonLine(const json& object) {
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Six decimals and a newline: 2.5 becomes "2.500000".
std::string secondsFigure(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f\n", seconds);
    return text;
}

}  // namespace

// A FileError does not leave this function: it becomes the failure in the report, so that the
// caller can go on to its next file. Each failing path leaves found empty, which is what the code
// after the try block tests.
FileReport infoFile(const PlannedFile& file, const InfoRequest& request) {
    FileReport report;
    std::optional<Found> found;
    try {
        Input input(file.input);
        found =
            input.length() ? describeFile(input, file.input) : describeStream(input, file.input);
        if (!found)
            report = failedWith(input.length() ? NOT_A_SOUND
                                               : "not an AUD file (standard input is read as one)");
    } catch (const FileError& error) {
        report = failedWith(error.what());
    }
    if (!found) {
        // A failed file still gets its JSON line, so a consumer finds an object for it too.
        if (request.json) report.data = jsonLine(failureJson(file.input, report.failure));
        return report;
    }
    // Reached only by files that could be described; failed ones count neither as files nor in the
    // sums.
    if (request.totals) request.totals->add(found->samples, found->seconds);
    // A requested figure wins over JSON, which is looked at only when no figure was asked for.
    switch (request.figure) {
        case InfoFigure::Duration: report.data = secondsFigure(found->seconds); break;
        case InfoFigure::Rate: report.data = std::to_string(found->rate) + "\n"; break;
        case InfoFigure::Samples: report.data = std::to_string(found->samples) + "\n"; break;
        case InfoFigure::None:
            report.data = request.json ? jsonLine(found->object) : found->text;
            break;
    }
    return report;
}

// Opens the file by itself, so a caller's own Input keeps its position. It serves to word a
// message after another failure, so a FileError here gives Other instead of hiding the first
// reason.
FileKind kindOfFile(const std::string& name) {
    if (name == STANDARD_STREAM) return FileKind::Other;  // read once, already
    try {
        Input input(name);
        // Without a length the input may be a FIFO, where probing would consume bytes and could
        // wait for a writer.
        if (!input.length()) return FileKind::Other;
        std::uint8_t first[AUD_SIGNATURE_BYTES];
        const std::size_t got = input.readFull(first);
        if (looksLikeAud({first, got}, input.length())) return FileKind::Aud;
        input.seek(0);
        return soundFacts(input, name).readable ? FileKind::Sound : FileKind::Other;
    } catch (const FileError&) {
        return FileKind::Other;
    }
}

// The three sums change under one lock, so text() cannot see a file counted without its samples.
void InfoTotals::add(std::uint64_t samples, double seconds) {
    const std::lock_guard lock(mutex_);
    ++files_;
    samples_ += samples;
    seconds_ += seconds;
}

std::string InfoTotals::text(InfoFigure figure) const {
    const std::lock_guard lock(mutex_);
    switch (figure) {
        case InfoFigure::Duration: return secondsFigure(seconds_);
        case InfoFigure::Samples: return std::to_string(samples_) + "\n";
        // Sample rates have no useful sum, so Rate gets the same summary as None.
        default:
            return "total: " + std::to_string(files_) + (files_ == 1 ? " file\n" : " files\n") +
                   durationLine(seconds_, samples_);
    }
}

}  // namespace audkit
