/*
 * Turns a noted interrupt into an Interrupted exception, which runProgram catches.
 */
#include "frontend/interrupt.hpp"

#include "frontend/sys_interrupt.hpp"

namespace frontend {

void endIfInterrupted() {
    if (sys::interruptPending()) throw Interrupted{};
}

}  // namespace frontend
