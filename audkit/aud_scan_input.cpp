/*
 * Wraps an Input in the callbacks of a ScanInput and runs the scan on it, with an interrupt check
 * before each read.
 */
#include "toolrules/aud_scan.hpp"
#include "file_io.hpp"
#include "platform/interrupt.hpp"

namespace audkit {

AudScan scanAud(Input& input) {
    ScanInput source;
    source.length = input.length();
    source.read = [&input](std::span<std::uint8_t> bytes) {
        platform::endIfInterrupted();
        return input.read(bytes);
    };
    source.seek = [&input](std::uint64_t offset) { input.seek(offset); };
    return scanAud(source);
}

}  // namespace audkit
