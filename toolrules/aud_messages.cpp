/*
 * Words the reader's endings and warnings as text without a line end, which callers such as
 * audText place in their own lines.
 */
#include "toolrules/aud_messages.hpp"

#include "audformat/status.hpp"

namespace audkit {

std::string readerEndReason(const aud::AudStep& end) {
    std::string reason = aud::statusText(end.status);
    // The offset is added only for endings that concern a chunk; for the others the status text
    // stands alone.
    if (aud::isChunkEnding(end.status))
        reason += " (the chunk at byte " + std::to_string(end.offset) + ")";
    return reason;
}

std::string readerWarningText(const aud::DecodeWarning& warning, std::uint32_t headerOutSize) {
    if (warning.kind == aud::DecodeWarningKind::WrongOutputSize)
        return "the header says " + std::to_string(headerOutSize) +
               " bytes of PCM, the chunks hold " + std::to_string(warning.pcmBytes) +
               "; the WAV header gives the chunks' count";
    const std::string where = "the chunk at byte " + std::to_string(warning.chunkOffset) + " has " +
                              std::to_string(warning.compSize) + " code bytes for " +
                              std::to_string(warning.outSize) + " bytes of PCM";
    // Each code byte decodes to 4 bytes of PCM: 512 code bytes give 2048, so an outSize of 2000 is
    // reported here as cut. A chunk warning that is not short falls through to the odd count.
    if (warning.outSize < 4u * warning.compSize)
        return where + ", fewer than the " + std::to_string(4u * warning.compSize) +
               " they decode to; its PCM is cut";
    return where + ", an odd count; its PCM ends in half a sample";
}

}  // namespace audkit
