#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/names.hpp"
#include "frontend/profile.hpp"

namespace {

using frontend::PathParts;

struct SplitCase {
    std::string path;
    std::string dir, name, ext;
};

// Keeps test names and failure lines short.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '\'' << c.path << '\''; }

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPath, SplitsIntoDirNameExt) {
    const SplitCase& c = GetParam();
    const PathParts parts = frontend::splitPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
}

const std::string LONG_DIR = std::string(70, 'd') + "/" + std::string(40, 'e') + "\\";

INSTANTIATE_TEST_SUITE_P(
    Names, SplitPath,
    ::testing::Values(SplitCase{"SPEECH", "", "SPEECH", ""},
                      SplitCase{"C:\\SND\\SPEECH", "C:\\SND\\", "SPEECH", ""},
                      SplitCase{"A:B.AUD", "A:", "B", ".AUD"},
                      SplitCase{"a.b.c", "", "a", ".b.c"},
                      SplitCase{"x.", "", "x", "."},
                      SplitCase{"longfilename.aud", "", "longfile", ".aud"},
                      SplitCase{"name.extension", "", "name", ".ext"},
                      SplitCase{"abcdefghijk.wave.x", "", "abcdefgh", ".wav"},
                      SplitCase{"sounds/speech.voc", "sounds/", "speech", ".voc"},
                      SplitCase{"a.d/b\\c:d.e", "a.d/b\\c:", "d", ".e"},
                      SplitCase{"snd.v1/Take", "snd.v1/", "Take", ""},
                      SplitCase{".hidden", "", "", ".hid"},
                      SplitCase{"dir/", "dir/", "", ""},
                      SplitCase{"", "", "", ""},
                      SplitCase{LONG_DIR + "SPEECH.AUD", LONG_DIR, "SPEECH", ".AUD"}));

struct DeriveCase {
    const frontend::ProgramProfile* profile;
    std::vector<std::string> words;
    std::string inputName, outputName;
};

void PrintTo(const DeriveCase& c, std::ostream* os) {
    for (const std::string& w : c.words) *os << '\'' << w << "' ";
}

class DeriveNames : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveNames, ResolvesInputAndOutput) {
    const DeriveCase& c = GetParam();
    const frontend::FileNames names = frontend::deriveNames(*c.profile, c.words);
    EXPECT_EQ(names.inputName, c.inputName);
    EXPECT_EQ(names.outputName, c.outputName);
}

const auto* const TOLVANE = &frontend::TOLVANE_PROFILE;
const auto* const MERISTO = &frontend::MERISTO_PROFILE;

INSTANTIATE_TEST_SUITE_P(
    Names, DeriveNames,
    ::testing::Values(
        DeriveCase{TOLVANE, {"SPEECH"}, "SPEECH.AUD", "SPEECH.WAV"},
        DeriveCase{TOLVANE, {"speech"}, "speech.AUD", "speech.WAV"},
        DeriveCase{TOLVANE, {"C:\\SND\\SPEECH"}, "C:\\SND\\SPEECH.AUD", "C:\\SND\\SPEECH.WAV"},
        DeriveCase{TOLVANE, {"SPEECH.VOC"}, "SPEECH.VOC", "SPEECH.WAV"},
        DeriveCase{TOLVANE, {"speech.wav"}, "speech.wav", "speech.WAV"},
        DeriveCase{TOLVANE, {"x."}, "x.", "x.WAV"},
        DeriveCase{TOLVANE, {"a.b.c"}, "a.b.c", "a.WAV"},
        DeriveCase{TOLVANE, {"longfilename.aud"}, "longfile.aud", "longfile.WAV"},
        DeriveCase{TOLVANE, {"A:B.AUD"}, "A:B.AUD", "A:B.WAV"},
        DeriveCase{TOLVANE, {"snd/in.aud"}, "snd/in.aud", "snd/in.WAV"},
        DeriveCase{TOLVANE, {"C:\\SND\\SPEECH.AUD", "OUT"}, "C:\\SND\\SPEECH.AUD", "OUT.WAV"},
        DeriveCase{TOLVANE, {"in", "x."}, "in.AUD", "x."},
        DeriveCase{TOLVANE, {"in", "out/"}, "in.AUD", "out/.WAV"},
        DeriveCase{TOLVANE, {"in", "Out.Raw", "ignored"}, "in.AUD", "Out.Raw"},
        DeriveCase{TOLVANE, {"\"my", "file\".aud"}, "\"my.AUD", "file\".aud"},
        DeriveCase{TOLVANE, {LONG_DIR + "speechfile"}, LONG_DIR + "speechfi.AUD",
                   LONG_DIR + "speechfi.WAV"},
        DeriveCase{MERISTO, {"take1"}, "take1.WAV", "take1.AUD"},
        DeriveCase{MERISTO, {"take1.wav", "b:out"}, "take1.wav", "b:out.AUD"}));

struct CommandLineCase {
    const char* what;
    std::string line;
    std::vector<std::string> words;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.what; }

class SplitCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SplitCommandLine, SplitsAtEveryCodeUpTo32) {
    EXPECT_EQ(frontend::splitCommandLine(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SplitCommandLine,
    ::testing::Values(
        CommandLineCase{"empty", "", {}},
        CommandLineCase{"onlyBlanksAndTabs", " \t \t ", {}},
        CommandLineCase{"twoWords", "SPEECH OUT", {"SPEECH", "OUT"}},
        CommandLineCase{"runsOfSeparators", "\t a \t\t b \r\n", {"a", "b"}},
        CommandLineCase{"controlCodes", std::string("a\x01" "b\x1f" "c\x7f", 7),
                        {"a", "b", "c\x7f"}},
        CommandLineCase{"nulSeparates", std::string("a\0b", 3), {"a", "b"}},
        CommandLineCase{"bytesAbove127StayInWords", "caf\xe9 \xff", {"caf\xe9", "\xff"}},
        CommandLineCase{"noQuoting", "\"my file\".aud", {"\"my", "file\".aud"}},
        CommandLineCase{"caseKept", "MiXeD.aUd", {"MiXeD.aUd"}},
        CommandLineCase{"notCutAt127", std::string(300, 'n') + " o",
                        {std::string(300, 'n'), "o"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(CommandLine, ArgumentsAreJoinedByBlanksThenSplitAgain) {
    EXPECT_EQ(frontend::splitCommandLine(frontend::joinArguments({"in out", "", "\tthird"})),
              (std::vector<std::string>{"in", "out", "third"}));
    EXPECT_TRUE(frontend::splitCommandLine(frontend::joinArguments({"", " ", "\t"})).empty());
}

}  // namespace
