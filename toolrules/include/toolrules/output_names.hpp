#pragma once
// The names audkit gives its outputs and the files it takes from a folder:
// rules of names alone, with no I/O, so that the page in the browser names
// its downloads as audkit names its files.

#include <string>
#include <vector>

namespace audkit {

enum class Direction { Decode, Encode, Repair };

// The name of the output of input: its last extension replaced by ".wav"
// (decode) or ".aud" (encode, and repair's under -o DIR), upper case when the input's extension is all
// upper case; an input without extension gets one added.
std::string outputNameFor(const std::string& input, Direction direction);

// The extensions of the AUD files decode takes under a directory.
inline const std::vector<std::string> AUD_EXTENSIONS{"aud"};

// Whether a file under a directory argument is taken: its last extension,
// in any case, is one of extensions (lower case, without the dot).
bool takesExtension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace audkit
