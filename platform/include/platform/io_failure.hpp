#pragma once
// A failed file, console or memory operation, cut short deep in a call: the
// DOS shell ends the run in the runtime error report (its code and location),
// audkit fails that file with the host's words for the error.

#include <cstdint>

namespace platform {

inline constexpr int ERROR_SHORT_READ = 100;
inline constexpr int ERROR_SHORT_WRITE = 101;
inline constexpr int ERROR_NO_MEMORY = 203;

// The report's location "RRRR:OOOO" names what failed: the file's role and the operation.
enum class IoRole : std::uint16_t { Input = 1, Output = 2, Console = 3, Memory = 4 };
enum class IoOperation : std::uint16_t {
    Read = 1,
    Write = 2,
    Seek = 3,
    Length = 4,
    Close = 5,
    Allocate = 6
};

struct IoFailure {
    int code;
    IoRole role;
    IoOperation operation;
    // The host's error number of the call that failed (sys::errorText names
    // it); 0 where the call moved nothing without an error.
    int systemError = 0;
};

// The report's code for a system error number of a write: a full disk is a short write.
int writeErrorCode(int error);

}  // namespace platform
