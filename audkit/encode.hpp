#pragma once
// WAV (or, with libsndfile, any sound) to AUD: the bytes meristo writes,
// through the library's writer.

#include "batch.hpp"
#include "plan.hpp"
#include "sound_shape.hpp"

namespace audkit {

// shape: the channel and rate asked for (--channel, --rate); a file whose
// sound went past 16 bits gets the warning "clipped N samples".
FileReport encodeFile(const PlannedFile& file, bool replace, unsigned threads,
                      const SoundShape& shape);

}  // namespace audkit
