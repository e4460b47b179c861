#pragma once
// AUD to WAV: the bytes tolvane writes, through the library's reader.

#include "batch.hpp"
#include "plan.hpp"

namespace audkit {

FileReport decodeFile(const PlannedFile& file, bool replace);

}  // namespace audkit
