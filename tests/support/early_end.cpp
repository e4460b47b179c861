/*
 * Sets up a row's directories and files, runs the program there under a time limit, and compares
 * console, exit status and files with what the row expects.
 */
#include "support/early_end.hpp"

#include <gtest/gtest.h>

namespace testing_support {

ProgramRun expectEarlyEnd(const EarlyEnd& c, const std::string& program,
                          const std::string& banner) {
    TempDir dir;
    for (const std::string& directory : c.directories)
        std::filesystem::create_directories(dir / directory);
    for (const auto& [name, bytes] : c.files) {
        std::filesystem::create_directories((dir / name).parent_path());
        dir.write(name, bytes);
    }
    // Taken before the run, so a changed or deleted input shows up as a difference.
    std::map<std::string, Bytes> expected = regularFiles(dir.path());
    if (c.left) expected[c.left->name] = c.left->bytes;

    // A run that never ends must fail its row, not hang the suite.
    std::vector<std::string> arguments{"30", program};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // When the 30 seconds run out, timeout itself exits with 124.
    const ProgramRun run = runIn(dir.path(), "/usr/bin/timeout", arguments);
    EXPECT_EQ(run.output, banner + lines(c.console));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(regularFiles(dir.path()), expected);
    return run;
}

}  // namespace testing_support
