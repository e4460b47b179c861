#pragma once
// The rules an AUD file's length and header must pass before anything is
// written, apart from reading the file: each check names the first rule the
// file breaks, or none. The rules are applied in the order they are listed
// in AudRefusal, and that order decides the message when several are broken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audformat/aud_records.hpp"

namespace tolvane {

enum class AudRefusal {
    NotAnAudFile,        // shorter than the 12-byte header
    WrongFileSize,       // the length is not 12 + dataSize
    NotValidAudFile,     // flags other than 0 and 2, or a type other than 1 and 99
    UnsupportedAudFile,  // a valid AUD file, but not 16-bit mono IMA ADPCM
    EmptyAud,            // no room for even one chunk header
};

// Whether a file of fileLength bytes can hold an AUD header at all; checked
// before the header is read.
std::optional<AudRefusal> checkAudLength(std::uint64_t fileLength);

// All the rules for a header read from a file of fileLength bytes, the
// length rule of checkAudLength first.
std::optional<AudRefusal> checkAudHeader(const aud::AudHeader& header, std::uint64_t fileLength);

// The fatal message for a refusal of the input inputName.
std::string audRefusalMessage(AudRefusal refusal, std::string_view inputName);

}  // namespace tolvane
