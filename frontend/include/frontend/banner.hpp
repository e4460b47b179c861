#pragma once
// The lines a run starts with: the banner, and the usage that ends a run
// given no file.

#include "frontend/profile.hpp"
#include "frontend/run.hpp"

namespace frontend {

// The program's name and version, the notice, then an empty line.
void printBanner(Run& run, const ProgramProfile& profile);
// The usage line and an empty line; the run then ends with status 1.
void printUsage(Run& run, const ProgramProfile& profile);

}  // namespace frontend
