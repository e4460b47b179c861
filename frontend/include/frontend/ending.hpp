#pragma once
// How a conversion ends, as the value it returns: the DOS shell turns it into
// the console's last lines and the exit status. Only what a deep call cuts
// short (a failed file call, an interrupt) ends a run by an exception.

#include <string>

namespace frontend {

enum class RunEnding {
    Done,               // status 0, after the conversion's "Done."
    Fatal,              // the message, status 1; nothing closed first
    FatalAfterClosing,  // both files closed, then the message, status 1
    ShortRead,          // the runtime error report of a short read, 100
    NoMemory,           // the runtime error report of memory not had, 203
};

struct Ending {
    RunEnding how = RunEnding::Done;
    int exitStatus = 0;
    std::string message;  // Fatal and FatalAfterClosing only
};

// The run converted its file.
inline Ending doneEnding() { return {}; }
// A fatal message ends the run: as it stands, or once both files are closed.
Ending fatalEnding(std::string message);
Ending fatalAfterClosing(std::string message);
// No memory for what the run needs.
Ending noMemoryEnding();

}  // namespace frontend
