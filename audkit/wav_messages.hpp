#pragma once
// audkit's words for a WAV file as meristo reads it: the rule of the walk
// that refused it, and the warning for a data chunk that the input cuts short
// (the sound converts up to its end).

#include <cstdint>
#include <string>

#include "wavformat/wav_checks.hpp"

namespace audkit {

std::string wavRefusalText(wav::WavRefusal refusal);

// The warning for an input that holds fewer samples than its data chunk declares.
std::string cutDataWarning(std::uint64_t declaredSamples, std::uint64_t heldSamples);

}  // namespace audkit
