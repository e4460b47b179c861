// audkit: names, refusals, many files, pipes, interrupts, info, repair and
// the sound libsndfile reads. Its agreement with tolvane and meristo byte for
// byte is checked on the rows of their own tables (support/audkit.hpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/audkit.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"
#include "support/spawn.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr std::uint16_t RATE = 22050;

// An AUD file with two chunk-size warnings, and the WAV tolvane makes of it.
const std::vector<AudChunk> WARNED{{100, 396, {}}, {512, 2048, {}}, {50, 201, {}}};
// The first and last chunks are the ones that warn: 100 code bytes make 400 PCM bytes, not 396,
// and 50 make 200, not 201. These constants use one another, so they must stay in this order:
// objects of one file are initialised from top to bottom.
const Bytes AUD = audFile(RATE, WARNED);
const Bytes WAV = expectedWavOf(RATE, WARNED);
const Samples SOUND = sweepOfLength(3000, RATE, 100, 4000, 12000);
const Bytes SOUND_WAV = wavFile(RATE, SOUND);
// 3000 samples make blocks of 1024, 1024 and 952, at two samples to a code byte and 8 header bytes
// a chunk. The file is 12 + 520 + 520 + 484 = 1536 bytes long, and the info and repair cases below
// rest on these numbers.
const Bytes SOUND_AUD = audFileOf(RATE, SOUND);

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Names may hold directories, such as snd/sub/B.AUD, so the parents are made first; for a plain
// name that is the directory itself, which exists already and is no error.
void makeFiles(const TempDir& dir, const std::map<std::string, Bytes>& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        dir.write(name, bytes);
    }
}

// ---- Names ----------------------------------------------------------------

struct NameCase {
    // Also the name gtest gives the test, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* what;
    std::map<std::string, Bytes> files;  // before the run
    std::vector<std::string> arguments;
    std::map<std::string, Bytes> written;  // the new files
};
// gtest finds this by argument-dependent lookup and prints the short name; without it a failure
// would dump the bytes of the whole case.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

std::vector<NameCase> nameCases() {
    const std::string unicode = "\xc3\x85ska \xe2\x98\x82 \xc3\xb6ver fj\xc3\xa4rden";
    // Names of 255 bytes, the most a file system takes: a temporary's name
    // cannot add its 13 bytes to them (cut in a character in the second).
    const std::string longest(251, 'n');
    std::string longestUnicode;
    while (longestUnicode.size() < 249) longestUnicode += "\xc3\xa5";
    longestUnicode += "x";
    return {
        {"longWithBlanks",
         {{"Ambient wind, a long take at dusk.aud", AUD}},
         {"decode", "Ambient wind, a long take at dusk.aud"},
         {{"Ambient wind, a long take at dusk.wav", WAV}}},
        {"upperCase", {{"THEME.AUD", AUD}}, {"decode", "THEME.AUD"}, {{"THEME.WAV", WAV}}},
        {"mixedCase",
         {{"explosion_big.Aud", AUD}},
         {"decode", "explosion_big.Aud"},
         {{"explosion_big.wav", WAV}}},
        {"unicode",
         {{unicode + ".aud", AUD}},
         {"decode", unicode + ".aud"},
         {{unicode + ".wav", WAV}}},
        {"dots", {{"a.b.c.aud", AUD}}, {"decode", "a.b.c.aud"}, {{"a.b.c.wav", WAV}}},
        {"dashAfterDashDash",
         {{"-x.aud", AUD}, {"-y.aud", AUD}},
         {"decode", "-o", "out/", "--", "-x.aud", "-y.aud"},
         {{"out/-x.wav", WAV}, {"out/-y.wav", WAV}}},
        {"longestName",
         {{longest + ".aud", AUD}},
         {"decode", longest + ".aud"},
         {{longest + ".wav", WAV}}},
        {"longestUnicodeName",
         {{longestUnicode + ".wav", SOUND_WAV}},
         {"encode", longestUnicode + ".wav"},
         {{longestUnicode + ".aud", SOUND_AUD}}},
        {"noExtension", {{"speech", AUD}}, {"decode", "speech"}, {{"speech.wav", WAV}}},
        {"outputFile",
         {{"x.aud", AUD}},
         {"decode", "x.aud", "-o", "out put.WAV"},
         {{"out put.WAV", WAV}}},
        {"outputDirectoryToMake",
         {{"x.aud", AUD}},
         {"decode", "x.aud", "-o", "new/"},
         {{"new/x.wav", WAV}}},
        {"treeUnderOutput",
         {{"snd/a.aud", AUD},
          {"snd/sub/B.AUD", AUD},
          {"snd/sub/notes.txt", {1}},
          {"snd/c.wav", WAV}},
         {"decode", "-r", "snd", "-o", "out"},
         {{"out/a.wav", WAV}, {"out/sub/B.WAV", WAV}}},
        {"treeBeside",
         {{"snd/a.aud", AUD}, {"snd/sub/B.AUD", AUD}},
         {"decode", "-r", "snd"},
         {{"snd/a.wav", WAV}, {"snd/sub/B.WAV", WAV}}},
        {"encodeMixedCase",
         {{"Voice.Wav", SOUND_WAV}},
         {"encode", "Voice.Wav"},
         {{"Voice.aud", SOUND_AUD}}},
        {"encodeUpperCase", {{"X.WAV", SOUND_WAV}}, {"encode", "X.WAV"}, {{"X.AUD", SOUND_AUD}}},
        {"repairIntoDirectory",
         {{"t.aud", withLength(SOUND_AUD, 1052)}, {"T.AUD", withLength(SOUND_AUD, 1052)}},
         {"repair", "t.aud", "T.AUD", "-o", "fixed/"},
         {{"fixed/t.aud", audFileOf(RATE, firstOf(SOUND, 2048))},
          {"fixed/T.AUD", audFileOf(RATE, firstOf(SOUND, 2048))}}},
        {"encodeTree",
         {{"snd/a.wav", SOUND_WAV}, {"snd/sub/b.WAV", SOUND_WAV}, {"snd/c.aud", AUD}},
         {"encode", "-r", "snd"},
         {{"snd/a.aud", SOUND_AUD}, {"snd/sub/b.AUD", SOUND_AUD}}},
    };
}

class AudkitNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(AudkitNames, WritesTheFileOfItsName) {
    const NameCase& c = GetParam();
    TempDir dir;
    makeFiles(dir, c.files);
    const AudkitRun run = runAudkit(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, Bytes> expected = c.files;
    // insert leaves a key that is there already, so a case whose output replaced one of its inputs
    // would still expect the old bytes here.
    expected.insert(c.written.begin(), c.written.end());
    // The whole directory is compared, names and contents, so a changed input or an extra file
    // fails the case as surely as a wrong output.
    EXPECT_EQ(regularFiles(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Audkit, AudkitNames, ::testing::ValuesIn(nameCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// ---- Refusals and usage errors ---------------------------------------------

struct RefusalCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;  // after a.aud is written
    std::vector<std::string> arguments;
    int status;
    std::string message;  // a line of standard error
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

std::vector<RefusalCase> refusalCases() {
    const auto none = [](const TempDir&) {};
    const std::string usage = "Try 'audkit --help'.";
    const std::string decodeHelp = "Try 'audkit decode --help'.";
    const auto withWav = [](const TempDir& d) { d.write("w.wav", SOUND_WAV); };
    return {
        {"existingOutput",
         [](const TempDir& d) {
             d.write("a.wav", {1, 2, 3});
         },
         {"decode", "a.aud"},
         1,
         "audkit: a.aud: a.wav exists; use -f to replace it"},
        // The plan refuses it before the input is read: not the input's fault.
        {"existingOutputBeforeTheInput",
         [](const TempDir& d) {
             d.write("x.aud", {1, 2, 3});
             d.write("x.wav", {1, 2, 3});
         },
         {"decode", "x.aud"},
         1,
         "audkit: x.aud: x.wav exists; use -f to replace it"},
        {"hardLinkToTheInput",
         [](const TempDir& d) { fs::create_hard_link(d / "a.aud", d / "l.wav"); },
         {"decode", "-f", "a.aud", "-o", "l.wav"},
         1,
         "audkit: a.aud: the output l.wav is the input"},
        {"symbolicLinkToTheInput",
         [](const TempDir& d) { fs::create_symlink("a.aud", d / "s.wav"); },
         {"decode", "-f", "a.aud", "-o", "s.wav"},
         1,
         "audkit: a.aud: the output s.wav is the input"},
        {"directoryWithoutR",
         [](const TempDir& d) { fs::create_directory(d / "snd"); },
         {"decode", "snd"},
         1,
         "audkit: snd: is a directory; use -r to convert the files under it"},
        {"missingInput", none, {"decode", "b.aud"}, 1, "audkit: b.aud: No such file or directory"},
        {"outputDirectoryMissing",
         none,
         {"decode", "a.aud", "-o", "nodir/x.wav"},
         1,
         "audkit: a.aud: cannot create nodir/x.wav: No such file or directory"},
        // Usage errors, in audkit's words, and where its help is.
        {"outputFileForTwoInputs",
         none,
         {"decode", "a.aud", "a.aud", "-o", "x.wav"},
         2,
         "audkit: -o x.wav takes exactly one input; 2 were given"},
        {"standardInputWithoutOutput",
         none,
         {"decode", "-"},
         2,
         "audkit: standard input needs an output: -o FILE or -o -"},
        {"unknownOption",
         none,
         {"decode", "--frobnicate", "a.aud"},
         2,
         "audkit: unknown option "
         "--frobnicate of decode"},
        {"unknownOptionHelp", none, {"decode", "--frobnicate", "a.aud"}, 2, decodeHelp},
        {"dashNameBeforeDashDash",
         [](const TempDir& d) { d.write("-x.aud", AUD); },
         {"decode", "-x.aud"},
         2,
         "audkit: unknown option -x.aud of decode (a file whose name begins with - goes after "
         "--: audkit decode -- -x.aud)"},
        {"unknownCommand",
         none,
         {"decod", "a.aud"},
         2,
         "audkit: unknown command 'decod'; the commands are info, decode, encode or repair"},
        {"noCommand", none, {}, 2, "audkit: a command is needed: info, decode, encode or repair"},
        {"noCommandHelp", none, {}, 2, usage},
        {"noFile", none, {"encode"}, 2, "audkit: encode needs a FILE or DIR (one or more)"},
        {"jobsOutOfRange",
         none,
         {"decode", "-j", "0", "a.aud"},
         2,
         "audkit: -j takes 1 to 1024, not '0'"},
        {"jobsNotANumber",
         none,
         {"decode", "-j", "all", "a.aud"},
         2,
         "audkit: -j takes 1 to 1024, not 'all'"},
        {"optionWithoutValue", none, {"decode", "a.aud", "-o"}, 2, "audkit: -o needs PATH"},
        {"infoFiguresTogether",
         none,
         {"info", "-D", "-s", "a.aud"},
         2,
         "audkit: -D, -r and -s print one figure: give one of them"},
        {"infoJsonAndTotals",
         none,
         {"info", "--json", "-T", "a.aud"},
         2,
         "audkit: --json gives every figure of each file: it takes no -D, -r, -s or -T"},
        {"infoTotalOfRates",
         none,
         {"info", "-T", "-r", "a.aud"},
         2,
         "audkit: -T adds up durations and samples, not rates"},
        // A command given the other kind of file says which to use.
        {"decodeAWav",
         withWav,
         {"decode", "w.wav"},
         1,
         "audkit: w.wav: not an AUD file (use audkit encode)"},
        {"decodeAWavToAName",
         withWav,
         {"decode", "w.wav", "-o", "x.wav"},
         1,
         "audkit: w.wav: not an AUD file (use audkit encode)"},
        {"encodeAnAud",
         none,
         {"encode", "a.aud", "-o", "x.aud"},
         1,
         "audkit: a.aud: an AUD file (use audkit decode)"},
    };
}

class AudkitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AudkitRefusals, LeaveEveryFileAsItWas) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    dir.write("a.aud", AUD);
    c.setUp(dir);
    // Taken after setUp, so that the files and links a case adds belong to the state that must
    // survive.
    const auto before = regularFiles(dir.path());
    const AudkitRun run = runAudkit(dir.path(), c.arguments);
    EXPECT_EQ(run.status, c.status);
    const std::vector<std::string> err = textLines(run.err);
    // The message has to match a whole line, but other lines may stand before or after it.
    EXPECT_NE(std::find(err.begin(), err.end(), c.message), err.end()) << run.err;
    EXPECT_EQ(regularFiles(dir.path()), before);
    EXPECT_TRUE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Audkit, AudkitRefusals, ::testing::ValuesIn(refusalCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// The counterpart of the existingOutput case: the same two files, with -f added.
TEST(Audkit, ForceReplacesAnExistingOutput) {
    TempDir dir;
    dir.write("a.aud", AUD);
    dir.write("a.wav", {1, 2, 3});
    const AudkitRun run = runAudkit(dir.path(), {"decode", "-f", "a.aud"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.wav"), WAV);
}

// A replacement is of the file's content alone: its mode, its owner (where
// the caller may set it: root here) and the symbolic link that leads to it stay.
TEST(Audkit, ReplacementKeepsWhatTheFileWas) {
    const Bytes unrepaired = joined({SOUND_AUD, Bytes(5, 0xEE)});
    const struct {
        const char* what;
        std::string file;  // the file replaced
        std::string link;  // a symbolic link to it, that the run is given; none: ""
        Bytes before;
        std::vector<std::string> arguments;
        Bytes after;
    } cases[] = {
        {"decodeForced", "a.wav", "", {1, 2, 3}, {"decode", "-f", "a.aud"}, WAV},
        {"repairInPlace", "t.aud", "", unrepaired, {"repair", "t.aud"}, SOUND_AUD},
        {"decodeForcedThroughALink",
         "real/b.wav",
         "a.wav",
         {1, 2, 3},
         {"decode", "-f", "a.aud"},
         WAV},
        {"repairThroughALink", "real/t.aud", "l.aud", unrepaired, {"repair", "l.aud"}, SOUND_AUD},
    };
    const bool root = geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.aud", AUD);
        fs::create_directories(dir / "real");
        dir.write(c.file, c.before);
        ASSERT_EQ(chmod((dir / c.file).c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(chown((dir / c.file).c_str(), 4321, 4322), 0);
        }
        if (!c.link.empty()) fs::create_symlink(c.file, dir / c.link);
        const AudkitRun run = runAudkit(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.read(c.file) == c.after);
        struct stat record {};
        ASSERT_EQ(stat((dir / c.file).c_str(), &record), 0);
        EXPECT_EQ(record.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(record.st_uid, 4321u);
            EXPECT_EQ(record.st_gid, 4322u);
        }
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(dir / c.link));
        }
        EXPECT_TRUE(temporariesUnder(dir.path()).empty());
    }
}

// ---- Many files -------------------------------------------------------------

// Each file's lines come in the order the files were given, one failure does
// not stop the others, and the closing line counts them; -q keeps failures.
TEST(Audkit, ManyFilesReportInTheirOrder) {
    TempDir dir;
    // Four jobs over 24 files, so that several are in work at once and the order of the report is
    // put to the test.
    std::vector<std::string> arguments{"decode", "-j", "4"};
    std::vector<std::string> expectedErr;
    for (int i = 0; i < 24; ++i) {
        std::string name = "f";
        // Counting from 100 keeps all numbers at three digits: the names run from f100.aud to
        // f123.aud.
        name.append(std::to_string(100 + i)).append(".aud");
        arguments.push_back(name);
        if (i == 13) {
            // 11 bytes are one short of the AUD header, so the file is refused before any chunk is
            // looked at. It lies in the middle of the list, with files to convert on both sides.
            dir.write(name, withLength(AUD, 11));
            expectedErr.push_back("audkit: " + name + ": not an AUD file");
            continue;
        }
        // Files of different lengths finish out of order.
        dir.write(name, i % 2 ? AUD : SOUND_AUD);
        if (i % 2) {
            // The expected warnings are taken from what info prints for the same file, so this
            // test holds the two commands to the same wording. info indents them by two blanks,
            // which substr(2) drops.
            for (const std::string& warning : textLines(runAudkit(dir.path(), {"info", name}).out))
                if (contains(warning, "warning: "))
                    expectedErr.push_back("audkit: " + name + ": " + warning.substr(2));
        }
    }
    const AudkitRun run = runAudkit(dir.path(), arguments);
    EXPECT_EQ(run.status, 1);
    // 24 files less the short one. The count comes last, after the lines of every file.
    expectedErr.push_back("audkit: 23 converted, 1 failed");
    EXPECT_EQ(textLines(run.err), expectedErr);
    EXPECT_EQ(dir.read("f101.wav"), WAV);
    EXPECT_FALSE(dir.exists("f113.wav"));
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());

    // Options are accepted after the file names too. -f is needed because the first run's outputs
    // are still there; without it the files would be refused instead of converted.
    arguments.push_back("-q");
    arguments.push_back("-f");
    const AudkitRun quiet = runAudkit(dir.path(), arguments);
    EXPECT_EQ(quiet.status, 1);
    // With -q the warnings and the closing count are gone, and the one failure is all that is
    // left.
    EXPECT_EQ(textLines(quiet.err), std::vector<std::string>{"audkit: f113.aud: not an AUD file"});
}

// Under -r, a directory that cannot be read, and one that holds nothing the
// command takes, are each a failure among the files; the others convert.
TEST(Audkit, TreeFailuresAreFilesAmongTheOthers) {
    TempDir dir;
    makeFiles(dir,
              {{"snd/ok/a.aud", SOUND_AUD}, {"snd/locked/b.aud", SOUND_AUD}, {"snd/c.wav", WAV}});
    fs::create_directories(dir / "empty");
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir / "snd/locked", fs::perms::none);
    const AudkitRun run = runAudkitWithoutRoot(dir.path(), {"decode", "-r", "snd", "empty"});
    fs::permissions(dir / "snd/locked", fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(textLines(run.err),
              (std::vector<std::string>{
                  "audkit: snd/locked: cannot read the directory: Permission denied",
                  "audkit: empty: no .aud file under it", "audkit: 1 converted, 2 failed"}));
    EXPECT_TRUE(dir.exists("snd/ok/a.wav"));

    const AudkitRun encode = runAudkit(dir.path(), {"encode", "-r", "empty"});
    EXPECT_EQ(encode.status, 1);
    EXPECT_EQ(encode.err,
              "audkit: empty: no file under it of an extension encode reads (audkit(1), -r)\n");
}

// On a terminal, standard error has one progress line, redrawn in place and
// cleared before each other line; -q leaves it out. (Off a terminal, every
// other test sees exactly the lines it expects: none of it.)
TEST(Audkit, ProgressLineOnATerminalOnly) {
    TempDir dir;
    dir.write("a.aud", SOUND_AUD);
    dir.write("b.aud", SOUND_AUD);
    const AudkitRun shown = runAudkitOnTerminal(dir.path(), {"decode", "a.aud", "b.aud"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(contains(shown.err, "\raudkit: 2/2 files, ")) << shown.err;
    // The progress line is erased before the count is written: a return to the first column, then
    // the sequence that clears to the end of the line. The count ends in \r\n because the terminal
    // turns each newline into that pair.
    EXPECT_TRUE(contains(shown.err, " elapsed\033[K\r\033[Kaudkit: 2 converted, 0 failed\r\n"))
        << shown.err;
    EXPECT_TRUE(dir.exists("a.wav") && dir.exists("b.wav"));

    const AudkitRun quiet =
        runAudkitOnTerminal(dir.path(), {"decode", "-q", "-f", "a.aud", "b.aud"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// ---- Pipes ----------------------------------------------------------------

std::string shell(const std::filesystem::path& dir, const std::string& command) {
    // The directory is quoted against blanks and so must hold no single quote itself. The command
    // is left bare, for its pipes and redirections to work, and does not run if cd fails.
    return "cd '" + dir.string() + "' && " + command;
}

TEST(Audkit, PipesWithSox) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    // The sound is made twice, once for the pipe and once for a file, so both runs must give the
    // same samples: -D turns off sox's dither, which could differ between them. The result is a
    // mono 16-bit sweep, two seconds long.
    const auto sound = [](const std::string& output) {
        return "sox -D -n -r 22050 -b 16 -c 1 -e signed-integer " + output +
               " synth 2 sine 300-3000 2>/dev/null";
    };
    // sox cannot give the length on a pipe: audkit takes the data to its end.
    ASSERT_EQ(std::system(
                  shell(dir.path(), sound("-t wav -") + " | " + AUDKIT + " encode - -o x.aud 2>err")
                      .c_str()),
              0);
    ASSERT_EQ(std::system(shell(dir.path(), sound("whole.wav")).c_str()), 0);
    ASSERT_EQ(runIn(dir.path(), MERISTO, {"whole.wav", "meristo.aud"}).status, 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files on a failure.
    EXPECT_TRUE(dir.read("x.aud") == dir.read("meristo.aud")) << "not meristo's AUD file";

    // The shell returns the status of the last command in a pipe, here sox's, so it is the
    // comparison of samples below that judges what audkit wrote. -L fixes little-endian output,
    // the order of samples in a WAV file.
    ASSERT_EQ(std::system(shell(dir.path(), AUDKIT + " decode x.aud -o - | sox -t wav - -t raw "
                                                     "-e signed-integer -b 16 -L x.raw")
                              .c_str()),
              0);
    ASSERT_EQ(runIn(dir.path(), TOLVANE, {"x.aud", "tolvane.wav"}).status, 0);
    const Bytes wav = dir.read("tolvane.wav");
    // The raw file has no header, so tolvane's is skipped: 12 bytes of RIFF prefix, 24 of format
    // chunk and 8 of data chunk header make 44.
    EXPECT_TRUE(dir.read("x.raw") == Bytes(wav.begin() + 44, wav.end()));
}

// ---- Interrupts -------------------------------------------------------------

// A run that blocks on a FIFO in the middle of its input: its output exists
// only as a temporary then. Its standard error comes with its output.
struct Blocked {
    Spawned run;
    // The write end, to be closed by the test. It must stay open until the program has ended:
    // closing it earlier gives the program an end of input instead of a wait.
    int fifo = -1;
};

Blocked blockMidway(const TempDir& dir, const Bytes& aud, const std::string& options = "") {
    if (mkfifo((dir / "big.aud").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    Blocked blocked{spawnIn(dir.path(), "/bin/sh",
                            {"-c", "exec " + AUDKIT + " decode " + options + " big.aud 2>&1"})};
    blocked.fifo = open((dir / "big.aud").c_str(), O_WRONLY);
    const std::size_t half = aud.size() / 2;
    for (std::size_t done = 0; done < half;)
        done += static_cast<std::size_t>(write(blocked.fifo, aud.data() + done, half - done));
    for (int i = 0; i < 500 && temporariesUnder(dir.path()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return blocked;
}

// 100 s: a WAV large enough to be written behind, on a thread of its own.
const Bytes& bigAud() {
    // Made on first use and then kept, as encoding it takes time and two tests share it. A run
    // that filters those tests out does not make it.
    static const Bytes big = audFileOf(RATE, speechLikeNoise(RATE, 100, 3));
    return big;
}

TEST(Audkit, KilledOrInterruptedLeavesNoOutput) {
    const Bytes& big = bigAud();
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const Blocked blocked = blockMidway(dir, big);
        // Without a temporary at this point the checks below would pass for a program that had not
        // begun to write, hence ASSERT.
        ASSERT_EQ(temporariesUnder(dir.path()).size(), 1u);
        kill(blocked.run.pid, signal);
        // Waits for the program to end, and so comes before the close: the signal must be what
        // ends it, not the end of its input.
        const ProgramRun ended = finish(blocked.run, "");
        close(blocked.fifo);
        // The shell's convention for death by a signal: 137 for SIGKILL, 130 for SIGINT and 143
        // for SIGTERM.
        EXPECT_EQ(ended.status, 128 + signal);
        EXPECT_FALSE(dir.exists("big.wav"));
        // No program sees SIGKILL; every other ending removes the temporary.
        EXPECT_EQ(temporariesUnder(dir.path()).size(), signal == SIGKILL ? 1u : 0u);
    }
}

// After an interrupt, a closing line says what became of the files: the
// one converted before it, the one it stopped, the two not started.
TEST(Audkit, InterruptedRunSaysWhatWasDone) {
    TempDir dir;
    makeFiles(dir, {{"a.aud", SOUND_AUD}, {"c.aud", SOUND_AUD}, {"d.aud", SOUND_AUD}});
    ASSERT_EQ(mkfifo((dir / "big.aud").c_str(), 0600), 0);
    const Spawned run =
        spawnIn(dir.path(), "/bin/sh",
                {"-c", "exec " + AUDKIT + " decode -j 1 a.aud big.aud c.aud d.aud 2>&1"});
    const int fifo = open((dir / "big.aud").c_str(), O_WRONLY);
    const Bytes& big = bigAud();
    for (std::size_t done = 0; done < big.size() / 2;)
        done += static_cast<std::size_t>(write(fifo, big.data() + done, big.size() / 2 - done));
    for (int i = 0; i < 500 && (!dir.exists("a.wav") || temporariesUnder(dir.path()).empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(run.pid, SIGINT);
    const ProgramRun ended = finish(run, "");
    close(fifo);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_EQ(ended.output,
              "audkit: interrupted: 1 converted, 0 failed, 1 stopped, 2 not started\n");
    EXPECT_TRUE(dir.exists("a.wav"));
    EXPECT_FALSE(dir.exists("big.wav") || dir.exists("c.wav"));
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());
}

// An output that appears while the file converts is kept: the commit never
// moves over a name taken since the plan looked, and the file fails.
// (Under -n, such a file counts as done.)
TEST(Audkit, OutputMadeDuringTheRunSurvives) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "-n" : "");
        TempDir dir;
        const Blocked blocked = blockMidway(dir, SOUND_AUD, skip ? "-n" : "");
        dir.write("big.wav", {7, 7, 7});
        const std::size_t half = SOUND_AUD.size() / 2;
        for (std::size_t done = half; done < SOUND_AUD.size();)
            done += static_cast<std::size_t>(
                write(blocked.fifo, SOUND_AUD.data() + done, SOUND_AUD.size() - done));
        close(blocked.fifo);
        const ProgramRun ended = finish(blocked.run, "");
        EXPECT_EQ(ended.status, skip ? 0 : 1);
        EXPECT_EQ(ended.output, skip ? "audkit: big.aud: skipped: big.wav exists (-n)\n"
                                     : "audkit: big.aud: big.wav exists; use -f to replace it\n");
        EXPECT_TRUE(dir.read("big.wav") == Bytes({7, 7, 7}));
        EXPECT_TRUE(temporariesUnder(dir.path()).empty());
    }
}

// -n counts a file whose output exists as done: left as it is, not failed,
// and counted in the closing line.
TEST(Audkit, SkipExistingCountsAnOutputAsDone) {
    TempDir dir;
    makeFiles(dir, {{"snd/a.aud", SOUND_AUD}, {"snd/a.wav", {1, 2}}, {"snd/b.aud", SOUND_AUD}});
    const AudkitRun run = runAudkit(dir.path(), {"decode", "-n", "-r", "snd"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "audkit: snd/a.aud: skipped: snd/a.wav exists (-n)\n"
              "audkit: 1 converted, 1 skipped, 0 failed\n");
    EXPECT_TRUE(dir.read("snd/a.wav") == Bytes({1, 2}));
    EXPECT_TRUE(dir.exists("snd/b.wav"));
    const AudkitRun again = runAudkit(dir.path(), {"decode", "--skip-existing", "-q", "-r", "snd"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    const AudkitRun both = runAudkit(dir.path(), {"encode", "-n", "-f", "snd"});
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(
        contains(both.err, "audkit: -f replaces an existing output, -n leaves it: give one"));
}

// Standard output whose reader goes away (| head), under an output or
// info's reports, ends the run at once and quietly, by SIGPIPE, as cat does; one appended to (>>) cannot go back to
// its start, and is written as a pipe is.
TEST(Audkit, StandardOutputClosedOrAppendedTo) {
    TempDir dir;
    dir.write("big.aud", bigAud());
    const std::string closed =
        shell(dir.path(),
              "bash -c '" + AUDKIT +
                  " decode big.aud -o - 2>err | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}'");
    const int status = std::system(closed.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    EXPECT_TRUE(dir.read("err").empty());
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());

    // info's reports, more than a pipe holds, end the same way.
    dir.write("s.aud", SOUND_AUD);
    std::string many;
    for (int i = 0; i < 2000; ++i) many += " s.aud";
    const std::string reports = shell(dir.path(), "bash -c '" + AUDKIT + " info" + many +
                                                      " 2>err | head -c 10 >/dev/null; exit "
                                                      "${PIPESTATUS[0]}'");
    EXPECT_EQ(WEXITSTATUS(std::system(reports.c_str())), 128 + SIGPIPE);
    EXPECT_TRUE(dir.read("err").empty());

    // Its header's outSize wrong: the WAV header is to be corrected.
    dir.write("wrong.aud", withByte(bigAud(), 6, static_cast<std::uint8_t>(bigAud()[6] ^ 0x10)));
    dir.write("out.wav", {'h', 'i'});
    ASSERT_EQ(std::system(shell(dir.path(), AUDKIT + " decode wrong.aud -o - >>out.wav 2>err && " +
                                                AUDKIT + " decode wrong.aud -o - | cat >pipe.wav")
                              .c_str()),
              0);
    EXPECT_TRUE(dir.read("out.wav") == joined({Bytes{'h', 'i'}, dir.read("pipe.wav")}));
    const Bytes errBytes = dir.read("err");
    const std::string err(errBytes.begin(), errBytes.end());
    EXPECT_TRUE(contains(err, "warning: standard output cannot go back to correct the WAV header"))
        << err;
}

// A write that fails (past a file size limit) fails its file and leaves
// nothing, when it is made on the conversion's thread and when it is made
// behind it.
TEST(Audkit, FailedWriteFailsTheFileAndLeavesNothing) {
    const struct {
        const char* what;
        const Bytes& aud;
        // The largest file the run may write, in bytes, set so that the output must cross it. The
        // small WAV would take 44 + 6000 bytes against 1000, the big one about 4.4 million against
        // 3145728.
        std::uint64_t limit;
    } cases[] = {{"small", SOUND_AUD, 1000}, {"writtenBehind", bigAud(), 3 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("x.aud", c.aud);
        const AudkitRun run = runAudkit(dir.path(), {"decode", "x.aud"}, {}, c.limit);
        EXPECT_EQ(run.status, 1);
        // Past the limit the system also sends SIGXFSZ, which kills a process by default. This
        // message can appear only if the program survives the signal and sees the write fail.
        EXPECT_EQ(run.err, "audkit: x.aud: write failed: File too large\n");
        // The one file left is the input x.aud.
        EXPECT_EQ(regularFiles(dir.path()).size(), 1u);
        EXPECT_TRUE(temporariesUnder(dir.path()).empty());
    }
}

// ---- info -------------------------------------------------------------------

struct InfoCase {
    const char* what;
    Bytes file;
    // Keys that are not listed here go unchecked, so a new key in the output breaks no case.
    nlohmann::json expected;  // the keys to check
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.what; }

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Twenty frames of MPEG-1 Layer III at 128 kbit/s, 44100 Hz, of silence:
// 417 bytes each, a 4-byte header and zeros.
Bytes mp3Frames() {
    Bytes frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x64;
    Bytes frames;
    for (int i = 0; i < 20; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
    return frames;
}

std::vector<InfoCase> infoCases() {
    const Bytes cut = withLength(SOUND_AUD, SOUND_AUD.size() - 100);
    Samples stereo;
    for (std::int16_t s : firstOf(SOUND, 1000)) stereo.insert(stereo.end(), {s, s});
    const Bytes stereoWav = riffFile({fmtChunk(1, 2, 44100, 16), riffChunk("data", pcmOf(stereo))});
    return {
        {"audConverts",
         SOUND_AUD,
         {{"type", "aud"},
          {"sample_rate", RATE},
          {"samples", 3000},
          {"chunks", 3},
          {"converts", true},
          {"consistent", true},
          {"reason", nullptr},
          {"warnings", nlohmann::json::array()}}},
        {"audOfRate0",
         audFileOf(0, firstOf(SOUND, 1000)),
         {{"type", "aud"},
          {"sample_rate", 0},
          {"samples", 1000},
          {"duration", 0.0},
          {"converts", true}}},
        {"audWithWarnings",
         AUD,
         {{"type", "aud"}, {"chunks", 3}, {"converts", true}, {"consistent", true}}},
        {"audCut",
         cut,
         {{"type", "aud"},
          {"chunks", 2},
          {"samples", 2048},
          {"converts", false},
          {"reason", "wrong file size"},
          {"consistent", false}}},
        {"wavMeristoTakes",
         SOUND_WAV,
         {{"type", "wav"},
          {"sample_rate", RATE},
          {"channels", 1},
          {"bits", 16},
          {"frames", 3000},
          {"meristo", true},
          {"encode", true}}},
        {"wavStereo",
         stereoWav,
         {{"type", "wav"},
          {"sample_rate", 44100},
          {"channels", 2},
          {"duration", 1000 / 44100.0},
          {"meristo", false},
          {"encode", bool(AUDKIT_WITH_SNDFILE)}}},
        // What is not AUD is not taken for AUD: a sound libsndfile reads, or
        // an error object (and status 1).
        {"mp3", mp3Frames(),
         AUDKIT_WITH_SNDFILE ? nlohmann::json{{"type", "wav"},
                                              {"sample_rate", 44100},
                                              {"frames", 23040},
                                              {"duration", 23040 / 44100.0},
                                              {"encode", true}}
                             : nlohmann::json{{"error", "not a sound file audkit reads"}}},
        {"rawSamples", pcmOf(SOUND), {{"error", "not a sound file audkit reads"}}},
        {"text",
         textBytes("RIFF is a word, WAVE another\n"),
         {{"error", "not a sound file audkit reads"}}},
        {"empty", {}, {{"error", "not a sound file audkit reads"}}},
    };
}

class AudkitInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(AudkitInfo, JsonSaysWhatTheFileHolds) {
    const InfoCase& c = GetParam();
    TempDir dir;
    dir.write("f", c.file);
    const AudkitRun run = runAudkit(dir.path(), {"info", "--json", "f"});
    EXPECT_EQ(run.status, c.expected.contains("error") ? 1 : 0) << run.err;
    const std::vector<std::string> lines = textLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const nlohmann::json object = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(object["file"], "f");
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(object[key], value) << key;
}

INSTANTIATE_TEST_SUITE_P(Audkit, AudkitInfo, ::testing::ValuesIn(infoCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(Audkit, InfoTextGivesTheWarningsAndTheVerdict) {
    TempDir dir;
    dir.write("a.aud", AUD);
    dir.write("w.wav", SOUND_WAV);
    dir.write("t.wav", textBytes("not a sound\n"));
    const AudkitRun run = runAudkit(dir.path(), {"info", "a.aud", "t.wav", "w.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.out, "a.aud: AUD, 22050 Hz, "));
    EXPECT_TRUE(
        contains(run.out, "  warning: the chunk at byte 12 has 100 code bytes for 396 bytes"));
    EXPECT_TRUE(contains(run.out, "  converts, with warnings\n"));
    // A duration line for every format.
    EXPECT_TRUE(contains(run.out, "\n  duration: 00:00:00.060 = 1322 samples\n"));
    EXPECT_TRUE(contains(run.out,
                         "w.wav: PCM, 22050 Hz, 1 channel, 16 bits, 3000 frames\n"
                         "  duration: 00:00:00.136 = 3000 samples\n"));
    EXPECT_FALSE(contains(run.out, "t.wav"));
    EXPECT_EQ(run.err, "audkit: t.wav: not a sound file audkit reads\n");
}

// What soxi's -D, -r, -s and -T give scripts: one figure per file per line,
// and the total; a file that cannot be read has no line, and status 1.
TEST(Audkit, InfoFiguresForScripts) {
    TempDir dir;
    dir.write("a.aud", SOUND_AUD);
    dir.write("b.wav", SOUND_WAV);
    dir.write("x.txt", textBytes("x"));
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    } cases[] = {
        {{"-D", "a.aud", "b.wav"}, "0.136054\n0.136054\n", 0},
        {{"-r", "a.aud", "b.wav"}, "22050\n22050\n", 0},
        {{"-s", "a.aud", "b.wav"}, "3000\n3000\n", 0},
        {{"-s", "-T", "a.aud", "b.wav"}, "3000\n3000\n6000\n", 0},
        {{"-D", "-T", "a.aud", "b.wav"}, "0.136054\n0.136054\n0.272109\n", 0},
        {{"-s", "a.aud", "x.txt", "b.wav"}, "3000\n3000\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"info"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const AudkitRun run = runAudkit(dir.path(), arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments.front();
    }
    const AudkitRun totals = runAudkit(dir.path(), {"info", "-T", "a.aud", "b.wav"});
    EXPECT_TRUE(totals.out.ends_with("total: 2 files\n  duration: 00:00:00.272 = 6000 samples\n"))
        << totals.out;
}

// Every format this build's libsndfile reads is named as what it is, with a
// duration; none is taken for AUD.
TEST(Audkit, InfoNamesTheFormatsSoxWrites) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    if (!AUDKIT_WITH_SNDFILE) GTEST_SKIP() << "a build without libsndfile";
    TempDir dir;
    const std::vector<std::string> names{"s.flac", "s.w64", "s.aiff", "s.au", "s.ogg"};
    std::vector<std::string> arguments{"info", "--json"};
    for (const std::string& name : names) {
        ASSERT_EQ(std::system(shell(dir.path(),
                                    "sox -n -r 8000 -c 2 " + name + " synth 1 sine 440 2>/dev/null")
                                  .c_str()),
                  0)
            << name;
        arguments.push_back(name);
    }
    const AudkitRun run = runAudkit(dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = textLines(run.out);
    ASSERT_EQ(lines.size(), names.size()) << run.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const nlohmann::json object = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(object["file"], names[i]);
        EXPECT_EQ(object["type"], "wav") << names[i];
        EXPECT_EQ(object["sample_rate"], 8000) << names[i];
        EXPECT_EQ(object["channels"], 2) << names[i];
        EXPECT_NEAR(object["duration"].get<double>(), 1.0, 0.01) << names[i];
    }
}

// A sound of no samples: encode writes meristo's header alone and says
// that decode refuses it, decode refuses it, and info says both.
TEST(Audkit, EmptySoundAgreesAcrossCommands) {
    TempDir dir;
    dir.write("e.wav", wavFile(RATE, {}));
    const std::string note =
        "no samples: its AUD file holds no chunk, which decode refuses (empty AUD), as tolvane "
        "does";
    const AudkitRun info = runAudkit(dir.path(), {"info", "e.wav"});
    EXPECT_TRUE(contains(info.out, "  meristo and audkit encode take it; " + note + "\n"))
        << info.out;
    const AudkitRun encode = runAudkit(dir.path(), {"encode", "e.wav"});
    EXPECT_EQ(encode.status, 0);
    EXPECT_EQ(encode.err, "audkit: e.wav: warning: " + note + "\n");
    EXPECT_TRUE(dir.read("e.aud") == audFileOf(RATE, {}));
    const AudkitRun decode = runAudkit(dir.path(), {"decode", "e.aud", "-o", "out.wav"});
    EXPECT_EQ(decode.status, 1);
    EXPECT_EQ(decode.err, "audkit: e.aud: empty AUD\n");
    EXPECT_TRUE(
        contains(runAudkit(dir.path(), {"info", "e.aud"}).out, "does not convert: empty AUD"));
}

// ---- repair -----------------------------------------------------------------

struct RepairCase {
    const char* what;
    Bytes file;
    std::optional<Bytes> repaired;  // none: left alone
    int status;
    // Matched from the start of the message but not to its end, so a case may give just the
    // beginning. The headerAlone case ends its note with a newline to show that no reason follows,
    // unlike noWholeChunk.
    std::string note;
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }

Bytes bytesBetween(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// SOUND_AUD's chunks: 512, 512 and 476 code bytes, at 12, 532 and 1052.
std::vector<RepairCase> repairCases() {
    // Cut 100 bytes short: the last chunk keeps the 376 code bytes there are.
    const Bytes cutChunks = joined({bytesBetween(SOUND_AUD, 12, 1052), audChunkHeader(376, 1504),
                                    bytesBetween(SOUND_AUD, 1060, 1436)});
    return {
        {"cutInItsLastChunk", withLength(SOUND_AUD, SOUND_AUD.size() - 100),
         joined({audHeader(RATE, 1424, 5600), cutChunks}), 0,
         "repaired: kept 3 chunks (1424 bytes, 2800 samples), cut the chunk at byte 1052 to the "
         "376 code bytes the file holds; the header said dataSize 1524, outSize 6000, it now says "
         "1424, 5600\n"},
        {"chunkIdDamaged", withByte(SOUND_AUD, 532 + 4, 0xAE), SOUND_AUD, 0,
         "repaired: kept 3 chunks (1524 bytes, 3000 samples), mended the chunk header at byte 532 "
         "(wrong chunk ID); the header said dataSize 1524, outSize 6000, it now says 1524, "
         "6000\n"},
        {"chunkOutSizeOverTheLimit", withByte(withByte(SOUND_AUD, 532 + 2, 0xFF), 532 + 3, 0xFF),
         SOUND_AUD, 0,
         "repaired: kept 3 chunks (1524 bytes, 3000 samples), mended the chunk header at byte 532 "
         "(chunk too large)"},
        {"headerOfZeros",
         joined({audHeader(RATE, 0, 0), Bytes(SOUND_AUD.begin() + 12, SOUND_AUD.end())}), SOUND_AUD,
         0, "repaired: kept 3 chunks"},
        {"bytesAfterItsChunks", joined({SOUND_AUD, Bytes(5, 0xEE)}), SOUND_AUD, 0,
         "repaired: kept 3 chunks (1524 bytes, 3000 samples), dropped 5 bytes from byte 1536"},
        {"consistent", SOUND_AUD, std::nullopt, 0, "consistent already; left alone"},
        {"notAnAudFile", withByte(SOUND_AUD, 10, 1), std::nullopt, 1,
         "cannot repair it: not a valid AUD file"},
        {"noWholeChunk", withLength(SOUND_AUD, 12 + 5), std::nullopt, 1,
         "cannot repair it: no whole chunk; chunk runs past the end of the file (the chunk at "
         "byte 12)"},
        {"headerAlone", withLength(SOUND_AUD, 12), std::nullopt, 1,
         "cannot repair it: no whole chunk\n"},
    };
}

class AudkitRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(AudkitRepair, WritesTheHeaderOfTheWholeChunks) {
    const RepairCase& c = GetParam();
    // Each case runs twice in a fresh directory, since writing over the input and writing beside
    // it must give the same result.
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "-o");
        TempDir dir;
        dir.write("t.aud", c.file);
        std::vector<std::string> arguments{"repair", "t.aud"};
        if (!inPlace) arguments.insert(arguments.end(), {"-o", "r.aud"});
        const AudkitRun run = runAudkit(dir.path(), arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(contains(run.err, "audkit: t.aud: " + c.note)) << run.err;
        const std::string written = inPlace ? "t.aud" : "r.aud";
        if (!inPlace) {
            // With -o the input must keep its bytes whether or not it could be repaired.
            EXPECT_TRUE(dir.read("t.aud") == c.file);
        }
        if (!c.repaired) {
            // Nothing to write means no new file: t.aud stays alone, even when -o names an output.
            EXPECT_EQ(regularFiles(dir.path()).size(), 1u);
            continue;
        }
        EXPECT_TRUE(dir.read(written) == *c.repaired);
        // A repaired file converts cleanly.
        EXPECT_EQ(runAudkit(dir.path(), {"decode", written}).status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Audkit, AudkitRepair, ::testing::ValuesIn(repairCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// A dry run says what a repair would keep and drop, and writes nothing: not
// in place, not under -o.
TEST(Audkit, RepairDryRunWritesNothing) {
    TempDir dir;
    const Bytes damaged = withByte(withLength(SOUND_AUD, SOUND_AUD.size() - 100), 532 + 4, 0);
    dir.write("t.aud", damaged);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"repair", "--dry-run", "t.aud"},
          std::vector<std::string>{"repair", "--dry-run", "t.aud", "-o", "out/"}}) {
        const AudkitRun run = runAudkit(dir.path(), arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(
            run.err,
            "audkit: t.aud: would repair: keep 3 chunks (1424 bytes, 2800 samples), mend the "
            "chunk header at byte 532 (wrong chunk ID), cut the chunk at byte 1052 to the 376 "
            "code bytes the file holds; the header says dataSize 1524, outSize 6000, it would "
            "say 1424, 5600; nothing written\n");
        EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{"t.aud", damaged}}));
        EXPECT_FALSE(dir.exists("out"));
    }
}

// ---- What libsndfile reads --------------------------------------------------

struct SoundCase {
    const char* what;
    Bytes file;
    Samples made;  // the 16-bit mono samples the man page's rules make of it
    std::vector<std::string> options = {};
    std::uint64_t clipped = 0;  // the samples the rules clip
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.what; }

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp has to come before the
// cast, because converting a double outside the range of the target type is undefined.
std::int16_t rounded(double value) {
    return static_cast<std::int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
}

std::vector<SoundCase> soundCases() {
    const Samples left = firstOf(scattered(1500), 1500);
    const Samples right = firstOf(SOUND, 1500);
    Bytes stereo;
    Samples mean;
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo = joined({stereo, pcmOf({left[i], right[i]})});
        mean.push_back(rounded((left[i] + right[i]) / 2.0));
    }
    ByteWriter pcm24;
    Samples from24;
    ByteWriter floats;
    Samples fromFloat;
    std::uint64_t clipped = 0;
    ByteWriter nans;
    Samples fromNans;
    for (std::size_t i = 0; i < 1500; ++i) {
        const std::int32_t v =
            static_cast<std::int32_t>(left[i]) * 256 + static_cast<std::int32_t>(i % 256) - 128;
        pcm24.u8(static_cast<std::uint8_t>(v))
            .u8(static_cast<std::uint8_t>(v >> 8))
            .u8(static_cast<std::uint8_t>(v >> 16));
        from24.push_back(rounded(v / 256.0));
        const float f = static_cast<float>(right[i]) / 16384.0f;  // past full scale: clipped
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        floats.u32(bits);
        fromFloat.push_back(rounded(static_cast<double>(f) * 32768.0));
        clipped += std::abs(static_cast<double>(f) * 32768.0) >= 32767.5;
        // Every fifth sample NaN, which becomes 0; and the rails, at 1.0 clipped.
        const float g = i % 5 == 0 ? std::nanf("") : i % 5 == 1 ? 1.0f : -1.0f;
        std::memcpy(&bits, &g, sizeof bits);
        nans.u32(bits);
        fromNans.push_back(i % 5 == 0 ? 0 : i % 5 == 1 ? 32767 : -32768);
    }
    return {
        {"stereoAveraged", riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", stereo)}), mean},
        {"pcm24Rounded", riffFile({fmtChunk(1, 1, RATE, 24), riffChunk("data", pcm24.bytes)}),
         from24},
        {"floatClipped",
         riffFile({fmtChunk(3, 1, RATE, 32), riffChunk("fact", Bytes(4, 0)),
                   riffChunk("data", floats.bytes)}),
         fromFloat,
         {},
         clipped},
        {"floatNanIsZero",
         riffFile({fmtChunk(3, 1, RATE, 32), riffChunk("fact", Bytes(4, 0)),
                   riffChunk("data", nans.bytes)}),
         fromNans,
         {},
         300},
        {"channelLeft",
         riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", stereo)}),
         left,
         {"--channel", "left"}},
        {"channelRight",
         riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", stereo)}),
         right,
         {"--channel", "right"}},
        {"channelByNumber",
         riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", stereo)}),
         right,
         {"--channel", "2"}},
        {"channelMix",
         riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", stereo)}),
         mean,
         {"--channel", "mix"}},
    };
}

class AudkitSndfile : public ::testing::TestWithParam<SoundCase> {};

TEST_P(AudkitSndfile, MakesSixteenBitMono) {
    const SoundCase& c = GetParam();
    TempDir dir;
    dir.write("in.wav", c.file);
    std::vector<std::string> arguments{"encode", "in.wav"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const AudkitRun run = runAudkit(dir.path(), arguments);
    if (!AUDKIT_WITH_SNDFILE) {
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(dir.exists("in.aud"));
        return;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dir.read("in.aud") == audFileOf(RATE, c.made));
    // Clipping is said as sox says it, as a warning of the file.
    EXPECT_EQ(run.err, c.clipped == 0 ? std::string()
                                      : "audkit: in.wav: warning: clipped " +
                                            std::to_string(c.clipped) + " samples\n");
}

INSTANTIATE_TEST_SUITE_P(Audkit, AudkitSndfile, ::testing::ValuesIn(soundCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// Under -r, encode takes every format it reads, by its extensions in any
// case; a lossless one gives meristo's bytes of the same sound.
TEST(Audkit, EncodeTreeTakesEveryFormatItReads) {
    if (!AUDKIT_WITH_SNDFILE) GTEST_SKIP() << "a build without libsndfile takes .wav alone";
    TempDir dir;
    makeFiles(dir, {{"source.wav", SOUND_WAV}, {"snd/notes.txt", {1, 2}}});
    const std::map<std::string, std::string> lossless{{"a.flac", "a.aud"}, {"b.AIF", "b.AUD"},
                                                      {"c.aiff", "c.aud"}, {"d.w64", "d.aud"},
                                                      {"e.au", "e.aud"},   {"f.caf", "f.aud"},
                                                      {"g.wav", "g.aud"},  {"h.rf64", "h.aud"}};
    for (const auto& [name, aud] : lossless) {
        const std::string convert =
            shell(dir.path(), "sndfile-convert -pcm16 source.wav snd/" + name + " >/dev/null");
        ASSERT_EQ(std::system(convert.c_str()), 0) << name;
    }
    // Opus holds 48 kHz sound, not 22050 Hz.
    dir.write("source48.wav", wavFile(48000, SOUND));
    ASSERT_EQ(std::system(shell(dir.path(),
                                "sndfile-convert source.wav snd/i.ogg >/dev/null &&"
                                " sndfile-convert source48.wav snd/j.opus >/dev/null")
                              .c_str()),
              0);
    const AudkitRun run = runAudkit(dir.path(), {"encode", "-r", "snd"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& [name, aud] : lossless)
        EXPECT_TRUE(dir.exists("snd/" + aud) && dir.read("snd/" + aud) == SOUND_AUD) << aud;
    EXPECT_TRUE(dir.exists("snd/i.aud") && dir.exists("snd/j.aud")) << run.err;
    EXPECT_FALSE(dir.exists("snd/notes.aud"));
}

// A long FLAC file is decoded ahead on a thread of its own, and encoded on
// fewer threads: the same bytes as its WAV's, resampled or not.
TEST(Audkit, LongFlacGivesTheBytesOfItsWav) {
    if (!AUDKIT_WITH_SNDFILE) GTEST_SKIP() << "a build without libsndfile reads no FLAC";
    TempDir dir;
    dir.write("long.wav", wavFile(RATE, speechLikeNoise(RATE, 40, 7)));
    ASSERT_EQ(std::system(shell(dir.path(), "sndfile-convert long.wav long.flac").c_str()), 0);
    std::vector<std::vector<std::string>> pairs{{"encode", "long.wav", "-o", "wav.aud"},
                                                {"encode", "long.flac", "-o", "flac.aud"}};
    if (AUDKIT_WITH_SOXR) {
        pairs.push_back({"encode", "long.wav", "--rate", "11025", "-o", "wav11.aud"});
        pairs.push_back({"encode", "long.flac", "--rate", "11025", "-o", "flac11.aud"});
    }
    for (const auto& arguments : pairs) {
        const AudkitRun run = runAudkit(dir.path(), arguments);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_TRUE(dir.read("flac.aud") == dir.read("wav.aud"));
    if (AUDKIT_WITH_SOXR) {
        EXPECT_TRUE(dir.read("flac11.aud") == dir.read("wav11.aud"));
    }
}

TEST(Audkit, RateAboveSixteenBitsGetsTheSoxCommand) {
    TempDir dir;
    dir.write("it's hi.wav", wavFile(96000, firstOf(SOUND, 100)));
    const AudkitRun run = runAudkit(dir.path(), {"encode", "it's hi.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        contains(run.err, std::string(AUDKIT_WITH_SOXR ? "encode it with --rate 48000, or " : "") +
                              "resample it first: sox 'it'\\''s hi.wav' -r 48000 "
                              "'it'\\''s hi-48000.wav'\n"))
        << run.err;
    EXPECT_FALSE(dir.exists("it's hi.aud"));
}

// --rate resamples 44.1 and 96 kHz sound to 22050 and 44100 Hz as sox's
// rate effect does, to the sample: the AUD of `sox -D in.wav -r HZ` (no
// dither), from a file and from a pipe, from a rate an AUD file cannot hold
// too. (At other ratios the two are not always the same to the sample.)
TEST(Audkit, RateResamplesAsSox) {
    if (!AUDKIT_WITH_SOXR || !AUDKIT_WITH_SNDFILE) GTEST_SKIP() << "no libsoxr in this build";
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    dir.write("in.wav", wavFile(44100, sweepOfLength(30000, 44100, 100, 9000, 0.5)));
    dir.write("hi.wav", wavFile(96000, sweepOfLength(30000, 96000, 100, 9000, 0.5)));
    for (const auto& [input, rate] : std::vector<std::pair<std::string, std::string>>{
             {"in.wav", "22050"}, {"hi.wav", "22050"}, {"hi.wav", "44100"}}) {
        SCOPED_TRACE(input + " at " + rate);
        ASSERT_EQ(std::system(
                      shell(dir.path(), "sox -D " + input + " -r " + rate + " sox.wav").c_str()),
                  0);
        ASSERT_EQ(runIn(dir.path(), MERISTO, {"sox.wav", "sox.aud"}).status, 0);
        const AudkitRun run =
            runAudkit(dir.path(), {"encode", "-f", input, "--rate", rate, "-o", "x.aud"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.read("x.aud") == dir.read("sox.aud")) << "not sox's resampling";
        ASSERT_EQ(std::system(shell(dir.path(), "cat " + input + " | " + AUDKIT +
                                                    " encode - --rate " + rate + " -o - >piped.aud")
                                  .c_str()),
                  0);
        EXPECT_TRUE(dir.read("piped.aud") == dir.read("sox.aud"));
    }
}

// What --rate and --channel refuse, naming themselves.
TEST(Audkit, RateAndChannelRefusals) {
    TempDir dir;
    dir.write("mono.wav", SOUND_WAV);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"encode", "mono.wav", "--rate", "65536"},
         2,
         "audkit: --rate takes 1 to 65535, not '65536'\nTry 'audkit encode --help'.\n"},
        {{"encode", "mono.wav", "--channel", "centre"},
         2,
         "audkit: --channel takes mix, left, right or a channel number from 1, not "
         "'centre'\nTry 'audkit encode --help'.\n"},
        {{"encode", "mono.wav", "--channel", "right"},
         1,
         "audkit: mono.wav: --channel right: the sound has 1 channel\n"},
    };
    for (const auto& c : cases) {
        const AudkitRun run = runAudkit(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(dir.exists("mono.aud"));
    }
}

}  // namespace
