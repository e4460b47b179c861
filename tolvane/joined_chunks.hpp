#pragma once
// Runs of chunks decoded together. A chunk whose outSize is exactly the 4 x
// compSize bytes its codes decode to is the plain decoding of its codes, and
// the decoding state runs on from chunk to chunk: so a run of such chunks is
// the decoding of their codes joined, decoded in one call. Any other chunk
// ends the run and is decoded on its own.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audformat/adpcm_state.hpp"
#include "frontend/files.hpp"
#include "frontend/run.hpp"

namespace tolvane {

struct JoinedChunks {
    std::unique_ptr<std::uint8_t[]> codes;  // JOINED_CODE_BYTES
    std::size_t bytes = 0;                  // the codes of the chunks joined so far

    bool active() const { return codes != nullptr; }
    bool hasRoomFor(std::size_t compSize) const;
};

// For a chunk area of chunkBytes: starts writing the output behind and gives
// joined its buffer. Nothing changes where the file is small or
// no writer thread can be had. The buffers come from run.allocate: no memory
// for them ends the run in 203, as for the others.
void startJoining(frontend::Run& run, std::uint32_t chunkBytes, JoinedChunks& joined);

// Decodes the joined chunks into the output: all their PCM, in order.
void decodeJoined(frontend::OutputFile& output, JoinedChunks& joined, aud::AdpcmState& state);
// At the end of an interrupted run: the same where the output's buffer has
// the room without a write; else the joined chunks are dropped undecoded.
void decodeJoinedWithoutWaiting(frontend::OutputFile& output, JoinedChunks& joined,
                                aud::AdpcmState& state) noexcept;

}  // namespace tolvane
