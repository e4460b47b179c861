#pragma once
// The inputs of the programs' tables, kept for the page's checks: where the
// environment names a folder in AUD_WEB_CASES, every row that runs tolvane or
// meristo beside audkit leaves there a folder of its own with the input (as
// the row named it), what the program left, and how the program and audkit
// ended. web/tests/cases.test.mjs runs the page's wasm on each and expects the
// same bytes and words.

#include <optional>
#include <string>

#include "support/cli.hpp"

namespace testing_support {

// input: the row's input file, named inputName; left: the program's output,
// named leftName, where it left one; status: the program's exit status;
// audkitStatus, audkitErr and audkitLeft: audkit's on the same input (its
// output kept as "audkit-" leftName).
void keepWebCase(const std::string& inputName, const Bytes& input, const std::string& leftName,
                 const std::optional<Bytes>& left, int status, int audkitStatus,
                 const std::string& audkitErr, const std::optional<Bytes>& audkitLeft);

}  // namespace testing_support
