/*
 * Turns the scan of an AUD file into a JSON object, and that object into the lines of a plain
 * report. audJson does all the reading of the scan; audText sees only the object, so both forms
 * give the same figures, and a key renamed or retyped in one must change in the other. A file that
 * cannot be described gets the smaller object of failureJson, which lacks the keys audText needs.
 */
#include "toolrules/aud_facts.hpp"

#include <cstdio>

#include "audformat/aud_limits.hpp"

#include "toolrules/aud_messages.hpp"

namespace audkit {

using nlohmann::json;

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

std::string durationLine(double seconds, std::uint64_t samples) {
    // Rounds to whole milliseconds before splitting, so that a carry reaches every field: 1.9996 s
    // becomes 2000 and prints as 00:00:02.000. Hours are not wrapped: 3725.5 s gives 01:02:05.500,
    // and 100 hours simply take three digits.
    const auto millis = static_cast<std::uint64_t>(seconds * 1000 + 0.5);
    char text[64];
    std::snprintf(text, sizeof text, "  duration: %02llu:%02llu:%02llu.%03llu = ",
                  static_cast<unsigned long long>(millis / 3600000),
                  static_cast<unsigned long long>(millis / 60000 % 60),
                  static_cast<unsigned long long>(millis / 1000 % 60),
                  static_cast<unsigned long long>(millis % 1000));
    return text + std::to_string(samples) + (samples == 1 ? " sample\n" : " samples\n");
}

json failureJson(const std::string& name, const std::string& reason) {
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array of
    // arrays.
    return {{"file", name}, {"error", reason}};
}

json audJson(const std::string& name, const AudScan& scan) {
    const double rate = scan.header.sampleRate;
    // Made an array explicitly, so that a scan without warnings gives [] and not null.
    json warnings = json::array();
    for (const aud::DecodeWarning& warning : scan.warnings)
        warnings.push_back({{"offset", warning.chunkOffset},
                            {"text", readerWarningText(warning, scan.header.outSize)}});
    // A sample rate of 0 gives a duration of 0.0 instead of a division by zero. The reason is null
    // exactly when the file converts, so it may be read as a string only after testing "converts".
    json object = {
        {"file", name},
        {"type", "aud"},
        {"sample_rate", scan.header.sampleRate},
        {"samples", aud::samplesOfPcm(scan.pcmBytes)},
        {"duration", rate > 0 ? static_cast<double>(aud::samplesOfPcm(scan.pcmBytes)) / rate : 0.0},
        {"chunks", scan.chunks},
        {"header_data_size", scan.header.dataSize},
        {"header_out_size", scan.header.outSize},
        {"chunk_bytes", scan.chunkBytes},
        {"pcm_bytes", scan.pcmBytes},
        {"warnings", warnings},
        {"converts", converts(scan)},
        {"reason", converts(scan) ? json(nullptr) : json(readerEndReason(scan.verdict))},
        {"consistent", consistent(scan)},
    };
    // Left out for a pipe, whose length is unknown; audText therefore tests for the key before
    // reading it.
    if (scan.fileLength) object["file_bytes"] = *scan.fileLength;
    return object;
}

std::string audText(const std::string& name, const json& o) {
    std::string text = name + ": AUD, " + std::to_string(o["sample_rate"].get<unsigned>()) +
                       " Hz, " + std::to_string(o["samples"].get<std::uint64_t>()) + " samples, " +
                       secondsText(o["duration"].get<double>()) + " s, " +
                       std::to_string(o["chunks"].get<std::uint64_t>()) + " chunks\n";
    text += durationLine(o["duration"].get<double>(), o["samples"].get<std::uint64_t>());
    text += "  header: dataSize " + std::to_string(o["header_data_size"].get<std::uint64_t>()) +
            ", outSize " + std::to_string(o["header_out_size"].get<std::uint64_t>()) +
            "; the chunks: " + std::to_string(o["chunk_bytes"].get<std::uint64_t>()) + " bytes, " +
            std::to_string(o["pcm_bytes"].get<std::uint64_t>()) + " bytes of PCM";
    if (o.contains("file_bytes"))
        text += "; the file: " + std::to_string(o["file_bytes"].get<std::uint64_t>()) + " bytes";
    text += "\n";
    for (const json& warning : o["warnings"])
        text += "  warning: " + warning["text"].get<std::string>() + "\n";
    if (o["converts"].get<bool>())
        text += o["warnings"].empty() ? "  converts cleanly\n" : "  converts, with warnings\n";
    else
        text += "  does not convert: " + o["reason"].get<std::string>() + "\n";
    // A file that does not convert is never consistent, so this line can follow the refusal above;
    // with no whole chunk found it is left out.
    if (!o["consistent"].get<bool>() && o["chunks"].get<std::uint64_t>() > 0)
        text += "  the header does not match the chunks: audkit repair writes it anew\n";
    return text;
}

}  // namespace audkit
