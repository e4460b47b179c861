#pragma once
// What `audkit info` says of an AUD file, from its scan: the JSON object of
// `info --json` and the lines of the plain report, which are made from that
// object. No I/O, so that the page in the browser says the same.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "toolrules/aud_scan.hpp"

namespace audkit {

// What info says of a file that it does not read as a sound.
inline constexpr const char* NOT_A_SOUND = "not a sound file audkit reads";

// The JSON object of `info --json` for a file it cannot describe, and why.
nlohmann::json failureJson(const std::string& name, const std::string& reason);

nlohmann::json audJson(const std::string& name, const AudScan& scan);
// The report's line of a sound's length: "  duration: 00:00:02.000 = 44100 samples".
std::string durationLine(double seconds, std::uint64_t samples);
std::string audText(const std::string& name, const nlohmann::json& facts);

}  // namespace audkit
