// Faults that come from the system around a run rather than from the input's
// bytes: a full disk or console, a file size limit, an output that is the
// input itself under another name or through a link, and an interrupt while
// the output cannot be opened yet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/cli.hpp"
#include "support/spawn.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Program {
    const char* what;
    std::string path;
    std::string banner;
    std::string input;   // a name with the input's default extension
    std::string output;  // a name with the output's default extension
    Bytes valid;         // an input the program converts
    Bytes warns;         // one it converts with a warning; empty where it has none
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.what; }

std::vector<Program> programs() {
    return {
        {"tolvane", TOLVANE, tolvaneBanner(), "SND.AUD", "OUT.WAV",
         audFile(8000, {{512, 2048, {}}, {100, 400, {}}}),
         audFile(22050, {{4, 16, KNOWN_CODES}, {100, 396, {}}})},
        {"meristo", MERISTO, meristoBanner(), "SND.WAV", "OUT.AUD",
         wavFile(8000, std::vector<std::int16_t>(3000, 1234)), {}},
    };
}

std::string extensionOf(const std::string& name) { return name.substr(name.find('.')); }

class SystemFault : public ::testing::TestWithParam<Program> {};

// The output is a link to /dev/full. The flush that fails comes before any
// console line, so neither a warning nor "Done." is printed.
TEST_P(SystemFault, FullDiskEndsInRuntimeError101) {
    const Program& p = GetParam();
    for (const Bytes* input : {&p.valid, &p.warns}) {
        if (input->empty()) continue;
        TempDir dir;
        dir.write(p.input, *input);
        fs::create_symlink("/dev/full", dir / p.output);
        const ProgramRun run = runIn(dir.path(), p.path, {p.input, p.output});
        EXPECT_EQ(run.output, p.banner + lines({"Runtime error 101 at 0002:0002."}));
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{p.input, *input}}));
        EXPECT_TRUE(fs::is_symlink(dir / p.output));
    }
}

TEST_P(SystemFault, OutputThatIsTheInputIsRefusedUntouched) {
    const Program& p = GetParam();
    // The input under a name that also is the output's (default extension):
    // named twice, named once, spelt otherwise, reached through a hard link and
    // a symbolic link, and read through a symbolic link.
    const std::string out = extensionOf(p.output);
    const std::string both = "BOTH" + out;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // the output name the message shows
    };
    const std::vector<Case> cases{
        {"sameNameTwice", {both, both}, both},
        {"oneArgumentWithTheOutputExtension", {both}, both},
        {"otherSpelling", {both, "./" + both}, "./" + both},
        {"hardLink", {both, "HARD"}, "HARD" + out},
        {"symbolicLink", {both, "SOFT"}, "SOFT" + out},
        {"inputThroughLink", {"LINK" + extensionOf(p.input), both}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(both, p.valid);
        fs::create_hard_link(dir / both, dir / ("HARD" + out));
        fs::create_symlink(both, dir / ("SOFT" + out));
        fs::create_symlink(both, dir / ("LINK" + extensionOf(p.input)));
        const auto before = regularFiles(dir.path());
        const ProgramRun run = runIn(dir.path(), p.path, c.args);
        EXPECT_EQ(run.output,
                  p.banner + lines(fatalLines("Input and output are the same file : " + c.named)));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(regularFiles(dir.path()), before);
    }
}

// Ctrl-C ends the run at once with status 255, printing nothing more. The
// output is a FIFO without a reader, so the run blocks creating it.
TEST_P(SystemFault, InterruptWhileOpeningTheOutputEndsWith255) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    ASSERT_EQ(mkfifo((dir / p.output).c_str(), 0600), 0);
    const Spawned spawned = spawnIn(dir.path(), p.path, {p.input, p.output});
    // The banner comes before the output is opened.
    std::string early = readOutput(spawned, p.banner.size());
    // Where the kernel does not say what a process waits on, give it time instead.
    if (!waitUntilBlockedOnFifo(spawned.pid, 5000)) usleep(200000);
    kill(spawned.pid, SIGINT);
    const ProgramRun run = finish(spawned, std::move(early));
    EXPECT_EQ(run.output, p.banner);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{p.input, p.valid}}));
    struct stat st {};
    ASSERT_EQ(lstat((dir / p.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SystemFault, ::testing::ValuesIn(programs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// A write that only partly fits (the file size limit is reached within it)
// leaves the part that fitted in the file, and the report names the error.
TEST(TolvaneSystemFault, PartOfAFailingWriteStays) {
    TempDir dir;
    dir.write("T.AUD", audFile(22050, {{512, 2048, {}}, {100, 400, {}}}));
    const ProgramRun whole = runIn(dir.path(), TOLVANE, {"T"});
    ASSERT_EQ(whole.status, 0);
    const Bytes wav = dir.read("T.WAV");

    constexpr std::size_t FITS = 1000;
    const ProgramRun run = runWithFileSizeLimit(dir.path(), TOLVANE, {"T"}, FITS);
    EXPECT_EQ(run.output, tolvaneBanner() + lines({"Runtime error 027 at 0002:0002."}));
    EXPECT_EQ(run.status, EFBIG);
    EXPECT_EQ(dir.read("T.WAV"), Bytes(wav.begin(), wav.begin() + FITS));
}

// A console that cannot be written ends the run with the error code of the
// failed write (the report itself cannot be printed): a full device is 101, a
// pipe whose reader has gone is EPIPE, not a death on SIGPIPE.
TEST(TolvaneSystemFault, ConsoleFailures) {
    TempDir dir;
    const Bytes aud = audFile(22050, {{100, 400, {}}});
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

}  // namespace
