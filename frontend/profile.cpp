/*
 * Holds the fixed texts of the two converters, whose default extensions mirror each other and
 * carry their dot because resolveName appends them unchanged.
 */
#include "frontend/profile.hpp"

namespace frontend {

const ProgramProfile TOLVANE_PROFILE{"TOLVANE", ".AUD", ".WAV",
                                     "Usage : TOLVANE fname[.AUD] [outname[.WAV]]",
                                     "AUD (IMA ADPCM) to WAV converter"};

const ProgramProfile MERISTO_PROFILE{"MERISTO", ".WAV", ".AUD",
                                     "Usage : MERISTO fname[.WAV] [outname[.AUD]]",
                                     "WAV to AUD (IMA ADPCM) converter"};

}  // namespace frontend
