#pragma once
// audkit's words for a WAV file as meristo reads it: the rule of the walk
// that refused it, and the warning for a data chunk that the input cuts short
// (the sound converts up to its end).

#include <cstdint>
#include <string>

#include "wavformat/wav_checks.hpp"

namespace audkit {

std::string wavRefusalText(wav::WavRefusal refusal);

// What encode and info say of a sound of no samples: its AUD file (meristo's
// bytes) is a header alone, which decode refuses, as tolvane does.
inline constexpr const char* NO_SAMPLES_NOTE =
    "no samples: its AUD file holds no chunk, which decode refuses (empty AUD), as tolvane does";

// The warning for an input that holds fewer samples than its data chunk declares.
std::string cutDataWarning(std::uint64_t declaredSamples, std::uint64_t heldSamples);

}  // namespace audkit
