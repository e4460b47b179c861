#include "info.hpp"

#include <cstring>

#include <nlohmann/json.hpp>

#include "aud_facts.hpp"
#include "aud_scan.hpp"
#include "file_io.hpp"
#include "sound_source.hpp"

namespace audkit {

namespace {

using nlohmann::json;

bool looksLikeSound(Input& input) {
    // RIFF (WAV), FORM (AIFF), fLaC, OggS, .snd: the containers libsndfile reads.
    std::uint8_t magic[4] = {};
    const std::size_t got = input.readFull(magic);
    input.seek(0);
    if (got < 4) return false;
    for (const char* known : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", ".snd"})
        if (std::memcmp(magic, known, 4) == 0) return true;
    return false;
}

json soundJson(const std::string& name, const SoundFacts& facts) {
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
    if (facts.channels == 0 && !facts.encodeTakes)
        return text + "not a sound file: " + facts.reason + "\n";
    text += (facts.format.empty() ? std::string("sound") : facts.format) + ", " +
            std::to_string(facts.sampleRate) + " Hz, " + std::to_string(facts.channels) +
            (facts.channels == 1 ? " channel" : " channels");
    if (facts.bits) text += ", " + std::to_string(facts.bits) + " bits";
    if (facts.frames) text += ", " + std::to_string(*facts.frames) + " frames";
    text += "\n";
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

}  // namespace

FileReport infoFile(const PlannedFile& file, bool asJson) {
    FileReport report;
    Input input(file.input);
    const bool seekable = input.length().has_value();
    json object;
    if (seekable && looksLikeSound(input)) {
        const SoundFacts facts = soundFacts(input, file.input);
        object = soundJson(file.input, facts);
        report.data = asJson ? object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"
                             : soundText(file.input, facts);
    } else {
        const AudScan scan = scanAud(input);
        object = audJson(file.input, scan);
        report.data = asJson ? object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"
                             : audText(file.input, object);
    }
    return report;
}

}  // namespace audkit
