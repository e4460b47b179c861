#pragma once
// meristo's words for the refusals of the WAV walk (wavformat/wav_checks.hpp).

#include <string>
#include <string_view>

#include "wavformat/wav_checks.hpp"

namespace meristo {

// The fatal message for a refusal of the input inputName.
std::string wavRefusalMessage(wav::WavRefusal refusal, std::string_view inputName);

}  // namespace meristo
