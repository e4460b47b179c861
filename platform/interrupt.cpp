/*
 * Turns a pending interrupt into an Interrupted exception; the flag stays set.
 */
#include "platform/interrupt.hpp"

#include "platform/sys_interrupt.hpp"

namespace platform {

void endIfInterrupted() {
    if (sys::interruptPending()) throw Interrupted{};
}

}  // namespace platform
