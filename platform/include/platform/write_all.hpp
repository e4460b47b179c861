#pragma once
// Writing a whole run of bytes to a file or the console, as the output, its
// writer thread and the console all do. Below them: it knows only the host's
// calls and how their failures are reported.

#include <cstddef>
#include <cstdint>

#include "platform/io_failure.hpp"
#include "platform/sys_file.hpp"

namespace platform {

// Writes all count bytes. A write that comes short is a short write (101),
// also when the write of the rest then fails with an error of its own. A
// write an interrupt cut short throws Interrupted.
void writeAll(sys::Handle handle, const std::uint8_t* source, std::size_t count, IoRole role);
// The same, counting in done the bytes that went, also when it throws.
void writeAll(sys::Handle handle, const std::uint8_t* source, std::size_t count, IoRole role,
              std::size_t& done);

}  // namespace platform
