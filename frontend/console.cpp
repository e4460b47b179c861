#include "frontend/console.hpp"

#include <cstdint>

#include "frontend/io_failure.hpp"
#include "frontend/sys_file.hpp"

namespace frontend {

void writeConsole(Console& console, std::string_view text) {
    if (console.capture != nullptr) {
        console.capture->append(text);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t done = 0;
    while (done < text.size()) {
        const sys::Result r =
            sys::writeSome(sys::standardOutput(), bytes + done, text.size() - done);
        if (r.value <= 0) {
            const int code = r.value == 0 ? ERROR_SHORT_WRITE : writeErrorCode(r.error);
            throw IoFailure{code, IoRole::Console, IoOperation::Write};
        }
        done += static_cast<std::size_t>(r.value);
    }
}

}  // namespace frontend
