// tolvane's fatal messages and runtime errors, and the files each leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "support/cli.hpp"
#include "support/expect.hpp"
#include "support/spawn.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

std::string fatalText(const std::string& message) {
    return tolvaneBanner() + lines({"", message, ""});
}

// A 12-byte AUD header followed by body bytes.
Bytes header(std::uint32_t dataSize, std::uint8_t flags, std::uint8_t type,
             std::size_t bodyBytes) {
    ByteWriter w;
    w.u16(22050).u32(dataSize).u32(400).u8(flags).u8(type).fill(bodyBytes, 0x77);
    return w.bytes;
}

// One chunk that would decode fine, so that only the header is at fault.
const std::vector<AudChunk> ONE_CHUNK{{100, 400, {}}};

Bytes withHeaderBytes(std::uint8_t flags, std::uint8_t type) {
    return audFile(22050, ONE_CHUNK, -1, flags, type);
}

struct HeaderCase {
    const char* what;
    Bytes file;
    std::string message;
};

// Keeps test names and failure lines short.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class TolvaneHeaderErrors : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TolvaneHeaderErrors, StopsBeforeAnyOutputExists) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    dir.write("T.AUD", c.file);
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
    EXPECT_EQ(run.output, fatalText(c.message));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{"T.AUD", c.file}}));
}

Bytes plusOneByte(Bytes b) {
    b.push_back(0);
    return b;
}

Bytes lessOneByte(Bytes b) {
    b.pop_back();
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, TolvaneHeaderErrors,
    ::testing::Values(
        HeaderCase{"emptyFile", {}, "Not an AUD file : T.AUD"},
        HeaderCase{"elevenBytes", Bytes(11, 0), "Not an AUD file : T.AUD"},
        HeaderCase{"oneByteTooLong", plusOneByte(audFile(22050, ONE_CHUNK)),
                   "Wrong file size : T.AUD"},
        HeaderCase{"oneByteTooShort", lessOneByte(audFile(22050, ONE_CHUNK)),
                   "Wrong file size : T.AUD"},
        HeaderCase{"dataSizeAbove2GiB", header(0x80000000u, 2, 99, 0), "Wrong file size : T.AUD"},
        HeaderCase{"dataSizeAll1s", header(0xFFFFFFFFu, 2, 99, 0), "Wrong file size : T.AUD"},
        HeaderCase{"sizeCheckedBeforeFlags", header(9, 1, 5, 8), "Wrong file size : T.AUD"},
        HeaderCase{"flags1", withHeaderBytes(1, 99), "Not a valid AUD file : T.AUD"},
        HeaderCase{"flags3", withHeaderBytes(3, 99), "Not a valid AUD file : T.AUD"},
        HeaderCase{"type0", withHeaderBytes(2, 0), "Not a valid AUD file : T.AUD"},
        HeaderCase{"type100", withHeaderBytes(2, 100), "Not a valid AUD file : T.AUD"},
        HeaderCase{"validityBeforeSupport", withHeaderBytes(0, 7), "Not a valid AUD file : T.AUD"},
        HeaderCase{"flags0", withHeaderBytes(0, 99), "Unsupported AUD file !"},
        HeaderCase{"type1", withHeaderBytes(2, 1), "Unsupported AUD file !"},
        HeaderCase{"flags0Type1", withHeaderBytes(0, 1), "Unsupported AUD file !"},
        HeaderCase{"dataSize0", header(0, 2, 99, 0), "Empty AUD !"},
        HeaderCase{"dataSize7", header(7, 2, 99, 7), "Empty AUD !"},
        HeaderCase{"flagsBeforeEmpty", header(0, 1, 99, 0), "Not a valid AUD file : T.AUD"},
        HeaderCase{"supportBeforeEmpty", header(0, 0, 99, 0), "Unsupported AUD file !"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// The input and output names that cannot be opened or created.
struct FileCase {
    const char* what;
    std::vector<std::string> arguments;
    void (*setup)(const TempDir& dir);
    std::string message;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class TolvaneFileErrors : public ::testing::TestWithParam<FileCase> {};

const Bytes GOOD_AUD = audFile(22050, ONE_CHUNK);

TEST_P(TolvaneFileErrors, LeaveTheInputAndCreateNothing) {
    const FileCase& c = GetParam();
    TempDir dir;
    c.setup(dir);
    const auto before = regularFiles(dir.path());
    const ProgramRun run = runIn(dir.path(), TOLVANE, c.arguments);
    EXPECT_EQ(run.output, fatalText(c.message));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(regularFiles(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, TolvaneFileErrors,
    ::testing::Values(
        FileCase{"missingInput", {"NONE"}, [](const TempDir&) {},
                 "Error opening file : NONE.AUD"},
        FileCase{"resolvedNameInMessage", {"longfilename.aud"},
                 [](const TempDir& d) { d.write("longfilename.aud", GOOD_AUD); },
                 "Error opening file : longfile.aud"},
        FileCase{"inputInMissingDirectory", {"no/where"}, [](const TempDir&) {},
                 "Error opening file : no/where.AUD"},
        FileCase{"directoryAsInput", {"D"},
                 [](const TempDir& d) { fs::create_directory(d / "D.AUD"); },
                 "Error opening file : D.AUD"},
        FileCase{"outputInMissingDirectory", {"S", "no/OUT"},
                 [](const TempDir& d) { d.write("S.AUD", GOOD_AUD); },
                 "Error writing output file : no/OUT.WAV"},
        FileCase{"directoryAsOutput", {"S"},
                 [](const TempDir& d) {
                     d.write("S.AUD", GOOD_AUD);
                     fs::create_directory(d / "S.WAV");
                 },
                 "Error writing output file : S.WAV"},
        FileCase{"sameName", {"S.WAV"}, [](const TempDir& d) { d.write("S.WAV", GOOD_AUD); },
                 "Input and output are the same file : S.WAV"},
        FileCase{"sameFileOtherSpelling", {"S.AUD", "./S.AUD"},
                 [](const TempDir& d) { d.write("S.AUD", GOOD_AUD); },
                 "Input and output are the same file : ./S.AUD"},
        FileCase{"hardLink", {"S.AUD", "H"},
                 [](const TempDir& d) {
                     d.write("S.AUD", GOOD_AUD);
                     fs::create_hard_link(d / "S.AUD", d / "H.WAV");
                 },
                 "Input and output are the same file : H.WAV"},
        FileCase{"symbolicLink", {"S.AUD", "L"},
                 [](const TempDir& d) {
                     d.write("S.AUD", GOOD_AUD);
                     fs::create_symlink("S.AUD", d / "L.WAV");
                 },
                 "Input and output are the same file : L.WAV"},
        FileCase{"inputThroughLink", {"L.AUD", "S.AUD"},
                 [](const TempDir& d) {
                     d.write("S.AUD", GOOD_AUD);
                     fs::create_symlink("S.AUD", d / "L.AUD");
                 },
                 "Input and output are the same file : S.AUD"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// The runtime error report: the line, its code as exit status, and the output
// keeping everything written before the failure.
struct RuntimeCase {
    const char* what;
    Bytes aud;
    std::string report;
    int status;
    Bytes outputLeft;
};

void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.what; }

class TolvaneRuntimeErrors : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(TolvaneRuntimeErrors, ReportAndKeepWhatWasWritten) {
    const RuntimeCase& c = GetParam();
    TempDir dir;
    dir.write("T.AUD", c.aud);
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
    EXPECT_EQ(run.output, tolvaneBanner() + c.report);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.read("T.WAV"), c.outputLeft);
}

// A good chunk of 8 codes, then chunks that run past the end of the file; the
// header's dataSize always matches the file's length.
const Bytes GOOD_CODES{0x77, 0x77, 0x06, 0x08};
const Bytes GOOD_PCM = pcmOf({11, 41, 104, 240, 494, 528, 497, 525});

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes truncatedCodes() {
    // The second chunk announces 100 code bytes and holds 30.
    return audFile(16000, {{4, 16, GOOD_CODES}, {100, 400, patternCodes(30, 9)}});
}

Bytes truncatedChunkHeader() {
    ByteWriter w;
    w.u16(16000).u32(12 + 5).u32(16).u8(2).u8(99);
    w.u16(4).u16(16).u32(0xDEAF).raw(GOOD_CODES).u16(4).u16(16).u8(0xAF);
    return w.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, TolvaneRuntimeErrors,
    ::testing::Values(
        RuntimeCase{"codesPastTheEnd", truncatedCodes(), lines({"Runtime error 100 at 0001:0001."}),
                    100, concat(wavHeader(16000, 416), GOOD_PCM)},
        RuntimeCase{"chunkHeaderPastTheEnd", truncatedChunkHeader(),
                    lines({"Runtime error 100 at 0001:0001."}), 100,
                    concat(wavHeader(16000, 16), GOOD_PCM)}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// A full disk: the output is a link to /dev/full. The flush that fails comes
// before any console line, so neither the warning nor "Done." is printed.
TEST(TolvaneRuntimeErrors, FullDiskIs101) {
    const std::vector<Bytes> inputs{audFile(22050, ONE_CHUNK),
                                    audFile(22050, {{4, 16, GOOD_CODES}, {100, 396, {}}})};
    for (const Bytes& aud : inputs) {
        TempDir dir;
        dir.write("T.AUD", aud);
        fs::create_symlink("/dev/full", dir / "T.WAV");
        const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
        EXPECT_EQ(run.output, tolvaneBanner() + lines({"Runtime error 101 at 0002:0002."}));
        EXPECT_EQ(run.status, 101);
        EXPECT_TRUE(fs::is_symlink(dir / "T.WAV"));
        EXPECT_EQ(dir.read("T.AUD"), aud);
    }
}

// A console that cannot be written ends the run with the error code of the
// failed write (the report itself cannot be printed): a full device is 101, a
// pipe whose reader has gone is EPIPE, not a death on SIGPIPE.
TEST(TolvaneRuntimeErrors, ConsoleFailures) {
    TempDir dir;
    const Bytes aud = audFile(22050, ONE_CHUNK);
    dir.write("T.AUD", aud);

    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(runWithStandardOutput(dir.path(), TOLVANE, {"T"}, full), 101);
    close(full);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    EXPECT_EQ(runWithStandardOutput(dir.path(), TOLVANE, {"T"}, pipeFds[1]), EPIPE);
    close(pipeFds[1]);

    // The banner failed, so nothing was converted.
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{"T.AUD", aud}}));
}

// A parent may hand over a non-blocking standard output. When it fills up
// because its reader is slow, the program waits for room and goes on: every
// line arrives and the run ends as usual. The pipe is one page, and each of
// the 3000 chunks prints a warning line, so it fills many times over.
TEST(TolvaneConsole, NonBlockingConsoleThatFillsUpWaitsForItsReader) {
    TempDir dir;
    const std::vector<AudChunk> chunks(3000, AudChunk{4, 15, {}});
    dir.write("T.AUD", audFile(22050, chunks));
    ASSERT_EQ(runIn(dir.path(), TOLVANE, {"T"}).status, 0);
    const Bytes wav = dir.read("T.WAV");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_GE(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK), 0);

    std::string console;
    std::thread slowReader([&console, fd = pipeFds[0]] {
        char buffer[512];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            console.append(buffer, static_cast<std::size_t>(n));
            usleep(200);
        }
    });
    const int status = runWithStandardOutput(dir.path(), TOLVANE, {"T"}, pipeFds[1]);
    close(pipeFds[1]);
    slowReader.join();
    close(pipeFds[0]);

    EXPECT_EQ(status, 0);
    std::vector<std::string> expected(3000, "Chunk size is worng in : T.AUD = 4->15");
    expected.push_back("Done.");
    EXPECT_EQ(console, tolvaneBanner() + lines(expected));
    EXPECT_EQ(dir.read("T.WAV"), wav);
}

// The WAV header's 32-bit sizes hold at most 0xFFFFFFFF - 36 PCM bytes. Chunks
// without codes make that much PCM from a small input; the output is a link to
// /dev/null so that nothing lands on the disk.
TEST(TolvaneOutputLimit, RefusesTheChunkThatPassesTheWavLimit) {
    struct Row {
        std::uint16_t lastOutSize;
        std::vector<std::string> console;
        int status;
    };
    const std::vector<Row> rows{
        {219, {"Chunk size is worng in : T.AUD = 0->219", "Done."}, 0},
        {220, {"", "Output too large : T.WAV", ""}, 1}};
    for (const Row& row : rows) {
        std::vector<AudChunk> chunks(65552, AudChunk{0, 65520, {}});
        chunks.push_back({0, row.lastOutSize, {}});  // 65552 x 65520 + 219 = 0xFFFFFFFF - 36
        TempDir dir;
        dir.write("T.AUD", audFile(22050, chunks));
        fs::create_symlink("/dev/null", dir / "T.WAV");
        const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
        EXPECT_EQ(run.output, tolvaneBanner() + lines(row.console)) << row.lastOutSize;
        EXPECT_EQ(run.status, row.status) << row.lastOutSize;
    }
}

// Ctrl-C ends the run at once with status 255, printing nothing more. The
// output is a FIFO without a reader, so the run blocks creating it.
TEST(TolvaneInterrupt, SigintEndsWithStatus255) {
    TempDir dir;
    const Bytes aud = audFile(22050, ONE_CHUNK);
    dir.write("T.AUD", aud);
    ASSERT_EQ(mkfifo((dir / "T.WAV").c_str(), 0600), 0);
    const Spawned spawned = spawnIn(dir.path(), TOLVANE, {"T"});
    std::string early = readOutput(spawned, tolvaneBanner().size());
    // Where the kernel does not say what a process waits on, give it time instead.
    if (!waitUntilBlockedOnFifo(spawned.pid, 5000)) usleep(200000);
    kill(spawned.pid, SIGINT);
    const ProgramRun run = finish(spawned, std::move(early));
    EXPECT_EQ(run.output, tolvaneBanner());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{"T.AUD", aud}}));
}

}  // namespace
