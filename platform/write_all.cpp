/*
 * Repeats writeSome until every byte is taken, and turns its failures into exceptions.
 */
#include "platform/write_all.hpp"

#include "platform/interrupt.hpp"

namespace platform {

void writeAll(sys::Handle handle, const std::uint8_t* source, std::size_t count, IoRole role) {
    std::size_t done = 0;
    writeAll(handle, source, count, role, done);
}

// Writing starts at done, which stays correct for the caller after a throw.
void writeAll(sys::Handle handle, const std::uint8_t* source, std::size_t count, IoRole role,
              std::size_t& done) {
    bool cameShort = false;
    while (done < count) {
        const sys::Result r = sys::writeSome(handle, source + done, count - done);
        if (r.error == sys::INTERRUPTED) throw Interrupted{};
        // After a partial write any error counts as short: 6 of 10 bytes, then -1, gives
        // ERROR_SHORT_WRITE.
        if (r.value <= 0) {
            const int code =
                r.value == 0 || cameShort ? ERROR_SHORT_WRITE : writeErrorCode(r.error);
            throw IoFailure{code, role, IoOperation::Write, r.value < 0 ? r.error : 0};
        }
        done += static_cast<std::size_t>(r.value);
        cameShort = done < count;
    }
}

}  // namespace platform
