#pragma once
// WAV (or, with libsndfile, any sound) to AUD: the bytes meristo writes,
// through the library's writer.

#include "batch.hpp"
#include "plan.hpp"

namespace audkit {

FileReport encodeFile(const PlannedFile& file, bool replace, unsigned threads);

}  // namespace audkit
