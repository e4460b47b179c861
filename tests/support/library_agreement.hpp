#pragma once
// The library's whole-file calls against the programs' bytes: the WAV tolvane
// leaves for an AUD input is what aud::decodeFile of its bytes gives, and its
// run ends as that ending asks; the AUD file meristo writes is
// aud::encodeFile of its samples. The program tables call these on the inputs
// they run.

#include <optional>

#include "support/cli.hpp"

namespace testing_support {

// Expects that decodeFile of the AUD file `aud`, which tolvane was run on,
// gives the run's exit status and the WAV it left (none when it left none).
void expectDecodeFileAgrees(const Bytes& aud, const ProgramRun& run,
                            const std::optional<Bytes>& wavLeft);

// Expects that encodeFile of samples at sampleRate is the AUD file meristo wrote.
void expectEncodeFileAgrees(const Samples& samples, std::uint16_t sampleRate, const Bytes& audLeft);

}  // namespace testing_support
