#pragma once
// What a file holds, without converting it: an AUD file's rate, length,
// chunks and warnings and whether tolvane takes it; a WAV (or other sound)
// file's format and whether meristo or encode takes it. As text, or as one
// JSON object per file per line.

#include "batch.hpp"
#include "plan.hpp"

namespace audkit {

FileReport infoFile(const PlannedFile& file, bool json);

}  // namespace audkit
