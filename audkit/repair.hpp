#pragma once
// An AUD file whose header does not match its chunks, written anew: the
// whole chunks there are, under the header computed from them.

#include "batch.hpp"
#include "plan.hpp"

namespace audkit {

// dryRun: the report of what would be kept and dropped, and nothing written.
FileReport repairFile(const PlannedFile& file, bool replace, bool dryRun);

}  // namespace audkit
