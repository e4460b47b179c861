/*
 * Decides from the header fields and the file's length whether an AUD file can be converted, and
 * words the refusal if not. The checks run in a fixed order and the first broken rule is returned;
 * nullopt means accepted.
 */
#include "tolvane/aud_header_checks.hpp"

namespace tolvane {

std::optional<AudRefusal> checkAudLength(std::uint64_t fileLength) {
    if (fileLength < aud::AUD_HEADER_SIZE) return AudRefusal::NotAnAudFile;
    return std::nullopt;
}

std::optional<AudRefusal> checkAudHeader(const aud::AudHeader& header, std::uint64_t fileLength) {
    if (const auto refusal = checkAudLength(fileLength)) return refusal;
    // The length check above keeps this unsigned subtraction from wrapping. The match is exact:
    // dataSize 530 needs a file of 542 bytes.
    if (fileLength - aud::AUD_HEADER_SIZE != header.dataSize) return AudRefusal::WrongFileSize;
    const bool knownFlags = header.flags == 0 || header.flags == aud::AUD_FLAGS_MONO16;
    const bool knownType = header.type == 1 || header.type == aud::AUD_TYPE_ADPCM;
    if (!knownFlags || !knownType) return AudRefusal::NotValidAudFile;
    // Both values are known here, but only one pairing is handled: flags 0 with the ADPCM type is
    // unsupported, not invalid.
    if (header.flags != aud::AUD_FLAGS_MONO16 || header.type != aud::AUD_TYPE_ADPCM)
        return AudRefusal::UnsupportedAudFile;
    // Too small for even one chunk header.
    if (header.dataSize < aud::AUD_CHUNK_HEADER_SIZE) return AudRefusal::EmptyAud;
    return std::nullopt;
}

std::string audRefusalMessage(AudRefusal refusal, std::string_view inputName) {
    const std::string name(inputName);
    switch (refusal) {
        case AudRefusal::NotAnAudFile: return "Not an AUD file : " + name;
        case AudRefusal::WrongFileSize: return "Wrong file size : " + name;
        case AudRefusal::NotValidAudFile: return "Not a valid AUD file : " + name;
        case AudRefusal::UnsupportedAudFile: return "Unsupported AUD file !";
        case AudRefusal::EmptyAud: return "Empty AUD !";
    }
    return "Not a valid AUD file : " + name;  // not reached: the switch names every refusal
}

}  // namespace tolvane
