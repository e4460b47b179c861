/*
 * Describes one file without converting it. The first four bytes decide the path: a known sound
 * container goes to soundFacts(), anything else is scanned as AUD, and so is an input that cannot
 * seek. Each kind has one function that builds a JSON object and one that builds text. The AUD
 * text is made from the JSON object, while the sound text is made from the facts directly. The
 * result goes into the report's data and is not printed here.
 */
#include "info.hpp"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "aud_messages.hpp"
#include "aud_scan.hpp"
#include "file_io.hpp"
#include "sound_source.hpp"

namespace audkit {

namespace {

using nlohmann::json;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

bool looksLikeSound(Input& input) {
    // RIFF (WAV), FORM (AIFF), fLaC, OggS, .snd: the containers libsndfile reads.
    std::uint8_t magic[4] = {};
    const std::size_t got = input.readFull(magic);
    // Back to the start, because the scan or the sound reader that follows uses the same
    // descriptor. This is why the caller asks only for inputs with a length.
    input.seek(0);
    // A file under four bytes is left to the AUD scan, which then gives the verdict.
    if (got < 4) return false;
    for (const char* known : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", ".snd"})
        if (std::memcmp(magic, known, 4) == 0) return true;
    return false;
}

json audJson(const std::string& name, const AudScan& scan) {
    const double rate = scan.header.sampleRate;
    json warnings = json::array();
    for (const aud::DecodeWarning& warning : scan.warnings)
        warnings.push_back({{"offset", warning.chunkOffset},
                            {"text", readerWarningText(warning, scan.header.outSize)}});
    // A sample is 2 bytes of PCM: 44100 bytes at 22050 Hz are 22050 samples and a duration of 1.0.
    // A rate of 0 gives 0.0 rather than a division by zero. The reason is null exactly when the
    // file converts.
    json object = {
        {"file", name},
        {"type", "aud"},
        {"sample_rate", scan.header.sampleRate},
        {"samples", scan.pcmBytes / 2},
        {"duration", rate > 0 ? static_cast<double>(scan.pcmBytes / 2) / rate : 0.0},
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
    // Left out, not null, when the length is unknown; audText() tests for the key.
    if (scan.fileLength) object["file_bytes"] = *scan.fileLength;
    return object;
}

// Reads the object audJson() made, so a key renamed or given another type there must change here
// as well.
std::string audText(const std::string& name, const json& o) {
    std::string text = name + ": AUD, " + std::to_string(o["sample_rate"].get<unsigned>()) +
                       " Hz, " + std::to_string(o["samples"].get<std::uint64_t>()) + " samples, " +
                       secondsText(o["duration"].get<double>()) + " s, " +
                       std::to_string(o["chunks"].get<std::uint64_t>()) + " chunks\n";
    text += "  header: dataSize " + std::to_string(o["header_data_size"].get<std::uint64_t>()) +
            ", outSize " + std::to_string(o["header_out_size"].get<std::uint64_t>()) +
            "; the chunks: " + std::to_string(o["chunk_bytes"].get<std::uint64_t>()) + " bytes, " +
            std::to_string(o["pcm_bytes"].get<std::uint64_t>()) + " bytes of PCM";
    if (o.contains("file_bytes"))
        text += "; the file: " + std::to_string(o["file_bytes"].get<std::uint64_t>()) + " bytes";
    text += "\n";
    for (const json& warning : o["warnings"])
        text += "  warning: " + warning["text"].get<std::string>() + "\n";
    // Three endings: no warnings, warnings only, or a reason. The reason is read as a string only
    // in the last, since it is null in the others.
    if (o["converts"].get<bool>())
        text += o["warnings"].empty() ? "  converts cleanly\n" : "  converts, with warnings\n";
    else
        text += "  does not convert: " + o["reason"].get<std::string>() + "\n";
    // The hint needs at least one chunk, as a header can only be written anew from chunks that
    // were found.
    if (!o["consistent"].get<bool>() && o["chunks"].get<std::uint64_t>() > 0)
        text += "  the header does not match the chunks: audkit repair writes it anew\n";
    return text;
}

json soundJson(const std::string& name, const SoundFacts& facts) {
    // Unlike file_bytes of an AUD, unknown frames and an empty reason stay in the object as null,
    // so each sound line has the same keys.
    json object = {
        {"file", name},
        {"type", "wav"},
        {"sample_rate", facts.sampleRate},
        {"channels", facts.channels},
        {"bits", facts.bits},
        {"format", facts.format},
        {"frames", facts.frames ? json(*facts.frames) : json(nullptr)},
        {"meristo", facts.meristoTakes},
        {"encode", facts.encodeTakes},
        {"reason", facts.reason.empty() ? json(nullptr) : json(facts.reason)},
    };
    return object;
}

std::string soundText(const std::string& name, const SoundFacts& facts) {
    std::string text = name + ": ";
    // No channels and no way to encode means there is no format worth showing, only the reason.
    if (facts.channels == 0 && !facts.encodeTakes)
        return text + "not a sound file: " + facts.reason + "\n";
    text += (facts.format.empty() ? std::string("sound") : facts.format) + ", " +
            std::to_string(facts.sampleRate) + " Hz, " + std::to_string(facts.channels) +
            (facts.channels == 1 ? " channel" : " channels");
    // A bit depth of 0 is left out, and so is an unknown count of frames.
    if (facts.bits) text += ", " + std::to_string(facts.bits) + " bits";
    if (facts.frames) text += ", " + std::to_string(*facts.frames) + " frames";
    text += "\n";
    // Tested first, so a file that both take gets the shorter line without a reason.
    if (facts.meristoTakes)
        text += "  meristo and audkit encode take it\n";
    else if (facts.encodeTakes)
        text += "  audkit encode takes it (made 16-bit mono); " + facts.reason + "\n";
    else
        text += "  neither meristo nor audkit encode takes it: " + facts.reason + "\n";
    return text;
}

}  // namespace

FileReport infoFile(const PlannedFile& file, bool asJson) {
    FileReport report;
    Input input(file.input);
    const bool seekable = input.length().has_value();
    json object;
    // The order matters: the look at the first bytes seeks, which a pipe cannot do.
    if (seekable && looksLikeSound(input)) {
        const SoundFacts facts = soundFacts(input, file.input);
        object = soundJson(file.input, facts);
        // An indent of -1 keeps the object on one line. File names may hold bytes that are not
        // UTF-8; with the replace handler they become replacement characters, where the default
        // would throw.
        report.data = asJson ? object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"
                             : soundText(file.input, facts);
    } else {
        const AudScan scan = scanAud(input);
        // Built for the text form too, which takes its values from it.
        object = audJson(file.input, scan);
        report.data = asJson ? object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"
                             : audText(file.input, object);
    }
    return report;
}

}  // namespace audkit
