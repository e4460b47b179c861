#pragma once
// audkit's words for what the library's reader reports: the reason a file
// fails (the library's own name for the status, and where in the file) and
// tolvane's two warnings said as sentences.

#include <string>

#include "audformat/aud_reader.hpp"

namespace audkit {

// The reason for an End of the reader that is not Ok.
std::string readerEndReason(const aud::AudStep& end);

// A warning of the reader, as the text after "warning: ".
std::string readerWarningText(const aud::DecodeWarning& warning, std::uint32_t headerOutSize);

}  // namespace audkit
