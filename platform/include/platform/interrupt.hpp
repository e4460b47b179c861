#pragma once
// Ending a run on an interrupt. The conversion loops call endIfInterrupted once
// per chunk or block; a file or console call that an interrupt cut short
// throws Interrupted itself. Whoever owns the output catches it, hands the
// bytes converted so far to the file, and ends the process.

#include "platform/sys_interrupt.hpp"

namespace platform {

struct Interrupted {};

// Throws Interrupted once an interrupt has come.
void endIfInterrupted();

}  // namespace platform
