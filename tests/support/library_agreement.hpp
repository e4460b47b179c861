#pragma once
// The library's whole-file calls against the programs: what tolvane prints
// and leaves for an AUD input follows from aud::decodeFile of its bytes, and
// the AUD file meristo writes is aud::encodeFile of its samples. The program
// tables call these on every input they run.

#include <optional>
#include <string>

#include "support/cli.hpp"

namespace testing_support {

// Expects that decodeFile of the AUD file `aud`, which tolvane was run on as
// inputName with the output outputName, gives the run's console and status
// and the WAV it left (none when it left none).
void expectDecodeFileAgrees(const Bytes& aud, const std::string& inputName,
                            const std::string& outputName, const ProgramRun& run,
                            const std::optional<Bytes>& wavLeft);

// Expects that encodeFile of samples at sampleRate is the AUD file meristo wrote.
void expectEncodeFileAgrees(const Samples& samples, std::uint16_t sampleRate, const Bytes& audLeft);

}  // namespace testing_support
