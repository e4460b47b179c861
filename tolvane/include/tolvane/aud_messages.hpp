#pragma once
// tolvane's words for what the AUD rules find.

#include <string>
#include <string_view>

#include "audformat/aud_checks.hpp"

namespace tolvane {

// The fatal message for a refusal of the input inputName.
std::string audRefusalMessage(aud::AudRefusal refusal, std::string_view inputName);

}  // namespace tolvane
