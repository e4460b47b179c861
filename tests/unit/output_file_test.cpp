// The output's buffer: bytes placed through reserve and commit land in the
// file in order with those written by write, across the buffer's boundary.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "frontend/files.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/run.hpp"
#include "support/cli.hpp"

namespace {

using frontend::OutputFile;
using testing_support::Bytes;
using testing_support::TempDir;

TEST(OutputFileReserve, MixesWithWritesAcrossTheBufferBoundary) {
    TempDir dir;
    const std::string path = (dir / "out.bin").string();
    const frontend::sys::Handle handle = frontend::sys::createForWriting(path);
    ASSERT_NE(handle, frontend::sys::INVALID_HANDLE);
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
    const frontend::sys::Handle handle =
        frontend::sys::createForWriting((dir / "out.bin").string());
    ASSERT_NE(handle, frontend::sys::INVALID_HANDLE);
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

// After an interrupt no write may go out: room for the hand-over grows the
// buffer instead, well past its size, and the hand-over writes every byte
// committed, in order. The buffer is not written before it any more.
TEST(OutputFileReserve, RoomForTheHandOverGrowsTheBuffer) {
    TempDir dir;
    const frontend::sys::Handle handle =
        frontend::sys::createForWriting((dir / "out.bin").string());
    ASSERT_NE(handle, frontend::sys::INVALID_HANDLE);
    OutputFile output(handle);
    output.startBuffering(frontend::allocateBuffer(OutputFile::BUFFER_SIZE));
    Bytes expected;
    const auto add = [&](std::uint8_t* room, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            room[i] = static_cast<std::uint8_t>(expected.size() + i * 7);
        for (std::size_t i = 0; i < count; ++i) expected.push_back(room[i]);
        output.commit(count);
    };
    add(output.reserve(1000), 1000);
    for (std::size_t piece = 0; expected.size() < 3 * OutputFile::BUFFER_SIZE; ++piece) {
        const std::size_t count = 520 + piece % 7;
        add(output.reserveForHandOver(count), count);
    }
    EXPECT_THROW(output.flush(), frontend::Interrupted);
    EXPECT_TRUE(dir.read("out.bin").empty());
    output.handOver();
    output.close();
    EXPECT_EQ(dir.read("out.bin"), expected);
}

}  // namespace
