// Faults that come from the system around a run rather than from the input's
// bytes, for both programs: a full disk, an output that is the input itself,
// and an interrupt while the output cannot be opened yet.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/cli.hpp"

namespace {

using namespace testing_support;

struct Program {
    const char* what;
    std::string path;
    std::string banner;
    std::string input;   // a name with the input's default extension
    std::string output;  // a name with the output's default extension
    Bytes valid;         // an input the program converts
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.what; }

std::vector<Program> programs() {
    return {
        {"tolvane", TOLVANE, tolvaneBanner(), "SND.AUD", "OUT.WAV",
         audFile(8000, {{512, 2048, {}}, {100, 400, {}}})},
        {"meristo", MERISTO, meristoBanner(), "SND.WAV", "OUT.AUD",
         wavFile(8000, std::vector<std::int16_t>(3000, 1234))},
    };
}

class SystemFault : public ::testing::TestWithParam<Program> {};

TEST_P(SystemFault, FullDiskEndsInRuntimeError101) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    std::filesystem::create_symlink("/dev/full", dir / p.output);
    const ProgramRun run = runIn(dir.path(), p.path, {p.input, p.output});
    EXPECT_EQ(run.output, p.banner + lines({"Runtime error 101 at 0002:0002."}));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(dir.read(p.input), p.valid);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / p.output));
}

TEST_P(SystemFault, OutputThatIsTheInputIsRefusedUntouched) {
    const Program& p = GetParam();
    // The input under a name that also is the output's (default extension):
    // named twice, named once, reached through a hard link and a symbolic link.
    const std::string both = "BOTH" + p.output.substr(p.output.find('.'));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // the output name the message shows
    };
    const std::vector<Case> cases{
        {"sameNameTwice", {both, both}, both},
        {"oneArgumentWithTheOutputExtension", {both}, both},
        {"hardLink", {both, "HARD" + p.output}, "HARD" + p.output},
        {"symbolicLink", {both, "SOFT" + p.output}, "SOFT" + p.output},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(both, p.valid);
        std::filesystem::create_hard_link(dir / both, dir / ("HARD" + p.output));
        std::filesystem::create_symlink(both, dir / ("SOFT" + p.output));
        const ProgramRun run = runIn(dir.path(), p.path, c.args);
        EXPECT_EQ(run.output,
                  p.banner + lines({"", "Input and output are the same file : " + c.named, ""}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.read(both), p.valid);
    }
}

// The state letter of /proc/PID/stat: 'S' while the process sleeps in a call.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST_P(SystemFault, InterruptWhileOpeningTheOutputEndsWith255) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    ASSERT_EQ(mkfifo((dir / p.output).c_str(), 0600), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(p.path.c_str(), p.path.c_str(), p.input.c_str(), p.output.c_str(), nullptr);
        _exit(127);
    }
    close(pipeFds[1]);

    // The banner comes before the output is opened; then wait until the
    // program sleeps, which it does only in the open that waits for a reader.
    std::string console;
    char buffer[256];
    while (console.size() < p.banner.size()) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        console.append(buffer, static_cast<std::size_t>(n));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processState(pid) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(processState(pid), 'S');
    kill(pid, SIGINT);

    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5)) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        console.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);

    EXPECT_TRUE(ended) << "the interrupt did not end the run";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(console, p.banner);
    EXPECT_EQ(dir.read(p.input), p.valid);
    struct stat st {};
    ASSERT_EQ(lstat((dir / p.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SystemFault, ::testing::ValuesIn(programs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
