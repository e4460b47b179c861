// The output's buffer: bytes placed through reserve and commit land in the
// file in order with those written by write, across the buffer's boundary.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "frontend/files.hpp"
#include "platform/interrupt.hpp"
#include "frontend/run.hpp"
#include "support/cli.hpp"

namespace {

using frontend::OutputFile;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(OutputFileReserve, MixesWithWritesAcrossTheBufferBoundary) {
    TempDir dir;
    const std::string path = (dir / "out.bin").string();
    const platform::sys::Handle handle = platform::sys::createForWriting(path);
    ASSERT_NE(handle, platform::sys::INVALID_HANDLE);
    OutputFile output(handle);
    output.startBuffering(frontend::allocateBuffer(OutputFile::BUFFER_SIZE));

    // Pieces of sizes that never divide the buffer evenly, some reserved
    // bigger than committed, so that reserve has to flush at odd fill levels.
    Bytes expected;
    std::uint8_t next = 0;
    for (int piece = 0; expected.size() < 3 * OutputFile::BUFFER_SIZE; ++piece) {
        const std::size_t count = static_cast<std::size_t>(piece * 7919 % 65520);
        Bytes bytes(count);
        for (auto& b : bytes) b = next++;
        if (piece % 3 == 0) {
            output.write(bytes.data(), count);
        } else {
            std::uint8_t* room = output.reserve(count + 1);
            std::copy(bytes.begin(), bytes.end(), room);
            room[count] = 0xEE;  // reserved but never committed
            output.commit(count);
        }
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // A reservation of the whole buffer fits even after other bytes.
    output.write(expected.data(), 1);
    expected.push_back(expected[0]);
    std::uint8_t* room = output.reserve(OutputFile::BUFFER_SIZE);
    for (std::size_t i = 0; i < OutputFile::BUFFER_SIZE; ++i)
        room[i] = static_cast<std::uint8_t>(i * 31);
    output.commit(OutputFile::BUFFER_SIZE);
    for (std::size_t i = 0; i < OutputFile::BUFFER_SIZE; ++i)
        expected.push_back(static_cast<std::uint8_t>(i * 31));
    output.close();

    EXPECT_EQ(dir.read("out.bin"), expected);
}

// A reservation or commit past the buffer is refused instead of writing past it.
TEST(OutputFileReserve, RefusesMoreThanTheBuffer) {
    TempDir dir;
    const platform::sys::Handle handle =
        platform::sys::createForWriting((dir / "out.bin").string());
    ASSERT_NE(handle, platform::sys::INVALID_HANDLE);
    OutputFile output(handle);
    EXPECT_THROW(output.reserve(1), std::length_error);  // no buffer yet
    output.startBuffering(frontend::allocateBuffer(OutputFile::BUFFER_SIZE));
    EXPECT_THROW(output.reserve(OutputFile::BUFFER_SIZE + 1), std::length_error);
    const std::uint8_t byte = 1;
    output.write(&byte, 1);
    output.reserve(OutputFile::BUFFER_SIZE);  // flushes the byte: the whole buffer is free
    EXPECT_THROW(output.commit(OutputFile::BUFFER_SIZE + 1), std::length_error);
    output.commit(OutputFile::BUFFER_SIZE);
    EXPECT_THROW(output.commit(1), std::length_error);
    output.close();
    EXPECT_EQ(dir.read("out.bin").size(), 1 + OutputFile::BUFFER_SIZE);
}

// Room that keeps every record: before an interrupt it is plain room, which
// writes the full buffer; once one is noted no write goes out, the buffer
// grows well past its size, the run's next flush ends as interrupted, and the
// hand-over writes every byte committed, in order. The note stays for the rest
// of the process, so the run is a child's.
TEST(OutputFileReserve, RoomKeptGrowsTheBufferAfterAnInterrupt) {
    TempDir dir;
    const platform::sys::Handle handle =
        platform::sys::createForWriting((dir / "out.bin").string());
    ASSERT_NE(handle, platform::sys::INVALID_HANDLE);
    const auto run = [&] {
        OutputFile output(handle);
        output.startBuffering(frontend::allocateBuffer(OutputFile::BUFFER_SIZE));
        Bytes expected;
        std::size_t piece = 0;
        const auto addUpTo = [&](std::size_t total) {
            for (; expected.size() < total; ++piece) {
                const std::size_t count = 520 + piece % 7;
                std::uint8_t* room = output.reserveKeeping(count);
                for (std::size_t i = 0; i < count; ++i)
                    room[i] = static_cast<std::uint8_t>(expected.size() + i * 7);
                expected.insert(expected.end(), room, room + count);
                output.commit(count);
            }
        };
        addUpTo(OutputFile::BUFFER_SIZE + 1000);
        const std::size_t writtenBefore = dir.read("out.bin").size();
        platform::sys::installInterruptHandlers();
        std::raise(SIGINT);
        addUpTo(3 * OutputFile::BUFFER_SIZE);
        bool flushEnded = false;
        try {
            output.flush();
        } catch (const platform::Interrupted&) {
            flushEnded = true;
        }
        const bool nothingWritten = dir.read("out.bin").size() == writtenBefore;
        output.handOver();
        output.close();
        const bool allThere = dir.read("out.bin") == expected;
        std::exit(writtenBefore > 0 && flushEnded && nothingWritten && allThere ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

}  // namespace
