#include "platform/threads.hpp"

#include <utility>

namespace platform {

std::thread startIoThread(std::function<void()> body) {
    // On Windows the console handler runs on a thread of its own and the
    // guard does nothing.
    const InterruptsBlocked blocked;
    return std::thread(std::move(body));
}

}  // namespace platform
