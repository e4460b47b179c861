#pragma once
// What a checked call of the library reports. The C interface's AUD_*
// status codes of audformat.h have the same values.

#include <cstdint>

namespace aud {

enum class Status : std::int32_t {
    Ok = 0,
    InvalidState = 1,     // an AdpcmState outside 0..88 / -32768..32767: nothing written
    BufferTooShort = 2,   // an output (or input) smaller than the call needs: nothing written
    InvalidArgument = 3,  // the C interface: a null pointer where one is needed
};

}  // namespace aud
