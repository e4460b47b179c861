/*
 * Sends console text to a capture string when one is set, and otherwise to standard output, where
 * a failed write carries the Console role.
 */
#include "frontend/console.hpp"

#include <cstdint>

#include "platform/write_all.hpp"

namespace frontend {

namespace sys = platform::sys;
using platform::IoRole;
using platform::writeAll;

void writeConsole(Console& console, std::string_view text) {
    if (console.capture != nullptr) {
        console.capture->append(text);
        return;
    }
    writeAll(sys::standardOutput(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
             IoRole::Console);
}

}  // namespace frontend
