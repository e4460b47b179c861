#pragma once
#include <string>

// What the consumer prints for its chunk; built into a shared library, so that
// the installed static libaudformat.a must be position-independent.
std::string chunkReport();
