/*
 * Table-driven checks of how command-line arguments become file names. Arguments are first trimmed
 * into words, and a program profile then turns the words into an input and an output name.
 * Splitting a path and recognising valid UTF-8 are checked by themselves, because the length cuts
 * seen in the derived names follow from them. Each table row is one test, independent of the
 * others, so rows can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/names.hpp"
#include "frontend/profile.hpp"

namespace {

using frontend::PathParts;

// The directory keeps its closing separator and the extension its leading dot, so the three parts
// of a path that needs no cut join back into that path.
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

// 112 characters with both kinds of separator, to show that the cuts apply to the name and
// extension but never to the directory.
const std::string LONG_DIR = std::string(70, 'd') + "/" + std::string(40, 'e') + "\\";

// The directory ends after the last slash, backslash or colon, and dots inside it do not count.
// The name then runs to the first dot and is cut to 8 characters; the rest is cut to 4, dot
// included, so abcdefghijk.wave.x gives abcdefgh and .wav. In the invalid last row the six
// Cyrillic letters take two bytes each, so a cut at 8 bytes leaves four of them.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitPath,
    ::testing::Values(SplitCase{"SPEECH", "", "SPEECH", ""},
                      SplitCase{"C:\\SND\\SPEECH", "C:\\SND\\", "SPEECH", ""},
                      SplitCase{"A:B.AUD", "A:", "B", ".AUD"}, SplitCase{"a.b.c", "", "a", ".b.c"},
                      SplitCase{"x.", "", "x", "."},
                      SplitCase{"longfilename.aud", "", "longfile", ".aud"},
                      SplitCase{"name.extension", "", "name", ".ext"},
                      SplitCase{"abcdefghijk.wave.x", "", "abcdefgh", ".wav"},
                      SplitCase{"sounds/speech.voc", "sounds/", "speech", ".voc"},
                      SplitCase{"a.d/b\\c:d.e", "a.d/b\\c:", "d", ".e"},
                      SplitCase{"snd.v1/Take", "snd.v1/", "Take", ""},
                      SplitCase{".hidden", "", "", ".hid"}, SplitCase{"dir/", "dir/", "", ""},
                      SplitCase{"", "", "", ""},
                      SplitCase{LONG_DIR + "SPEECH.AUD", LONG_DIR, "SPEECH", ".AUD"},
                      // Blanks are characters of the name like any other.
                      SplitCase{"my speech.aud", "", "my speec", ".aud"},
                      SplitCase{"My Music/x y.aud", "My Music/", "x y", ".aud"},
                      SplitCase{"C:\\My Music\\x.aud", "C:\\My Music\\", "x", ".aud"},
                      // In valid UTF-8 the cuts count code points, never splitting one.
                      SplitCase{"Музыкальный.aud", "", "Музыкаль", ".aud"},
                      SplitCase{"音声ファイルの名前", "", "音声ファイルの名", ""},
                      SplitCase{"звуки/речь.звук", "звуки/", "речь", ".зву"},
                      SplitCase{"abcdefgéh.aéxy", "", "abcdefgé", ".aéx"},
                      SplitCase{"\U0001F3B5\U0001F3B6.mp\U0001F3B5\U0001F3B6", "",
                                "\U0001F3B5\U0001F3B6", ".mp\U0001F3B5"},
                      // Not valid UTF-8 (a stray byte at the end): the cut counts bytes.
                      SplitCase{"Музыка\xff", "", "Музы", ""}));

struct DeriveCase {
    const frontend::ProgramProfile* profile;
    std::vector<std::string> words;
    std::string inputName, outputName;
};

// Quotes around each word show where one ends, since words may hold blanks.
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

// The two profiles mirror each other: the first defaults to .AUD in and .WAV out, the second to
// .WAV in and .AUD out.
const auto* const TOLVANE = &frontend::TOLVANE_PROFILE;
const auto* const MERISTO = &frontend::MERISTO_PROFILE;

// A default extension is added only where a word has none, and a lone dot counts as one, so x.
// stays x. as input. Without a second word the output takes the input's directory and cut name
// with the default extension: longfilename.aud gives longfile.WAV. With one, the output owes
// nothing to the input, and a third word is ignored.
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
        DeriveCase{TOLVANE, {"my speech.aud"}, "my speec.aud", "my speec.WAV"},
        DeriveCase{TOLVANE, {"My Music/x.aud"}, "My Music/x.aud", "My Music/x.WAV"},
        DeriveCase{TOLVANE, {"A.AUD", "My Out/y"}, "A.AUD", "My Out/y.WAV"},
        DeriveCase{MERISTO, {"Музыкальный"}, "Музыкаль.WAV", "Музыкаль.AUD"},
        DeriveCase{TOLVANE,
                   {LONG_DIR + "speechfile"},
                   LONG_DIR + "speechfi.AUD",
                   LONG_DIR + "speechfi.WAV"},
        DeriveCase{MERISTO, {"take1"}, "take1.WAV", "take1.AUD"},
        DeriveCase{MERISTO, {"take1.wav", "b:out"}, "take1.wav", "b:out.AUD"}));

// `what` becomes part of the test's name, so it must be unique in its table and made of letters
// and digits.
struct WordsCase {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> words;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.what; }

class WordsOf : public ::testing::TestWithParam<WordsCase> {};

TEST_P(WordsOf, EachArgumentIsOneWordTrimmedAtItsEnds) {
    EXPECT_EQ(frontend::wordsOf(GetParam().arguments), GetParam().words);
}

// Control characters and blanks, NUL included, are trimmed at the ends only; 0x7f and bytes above
// it stay. Nothing is shortened here, as the 300-character word shows. Strings holding a NUL need
// their explicit length, or they would end at it, and the literal is split after \x01 because the
// c would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, WordsOf,
    ::testing::Values(
        WordsCase{"none", {}, {}}, WordsCase{"blankOnly", {" ", "   "}, {}},
        WordsCase{"tabOnly", {"\t", "\t\t"}, {}},
        WordsCase{"emptyArgumentsGiveNoWord", {"", "in", "", "out"}, {"in", "out"}},
        WordsCase{"blanksInsideStay", {"my speech.aud"}, {"my speech.aud"}},
        WordsCase{"tabsAndControlsInsideStay",
                  {std::string("a\tb\x01"
                               "c\0d",
                               7)},
                  {std::string("a\tb\x01"
                               "c\0d",
                               7)}},
        WordsCase{"endsTrimmed", {"  in \t", "\r\nout\x1f "}, {"in", "out"}},
        WordsCase{"nulAtTheEndsTrimmed", {std::string("\0in\0", 4)}, {"in"}},
        WordsCase{"deleteAndHighBytesKept", {"\x7f", "caf\xe9 \xff"}, {"\x7f", "caf\xe9 \xff"}},
        WordsCase{"quotesAreOrdinary", {"\"my file\".aud"}, {"\"my file\".aud"}},
        WordsCase{"caseKept", {"MiXeD.aUd"}, {"MiXeD.aUd"}},
        WordsCase{"notCutAt127", {std::string(300, 'n'), "o"}, {std::string(300, 'n'), "o"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

struct Utf8Case {
    const char* what;
    std::string text;
    bool valid;
};

// Prints the label, because the text itself may not be printable.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class IsValidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8, AcceptsOnlyWellFormedText) {
    EXPECT_EQ(frontend::isValidUtf8(GetParam().text), GetParam().valid);
}

// The refused rows each break one rule: c0 af and e0 80 af are longer spellings of the slash 0x2f,
// ed a0 80 is the surrogate U+D800, and f4 90 80 80 would be 0x110000, one past the last code
// point. Accepting such text would make the name cuts count code points where they must count
// bytes.
INSTANTIATE_TEST_SUITE_P(Names, IsValidUtf8,
                         ::testing::Values(Utf8Case{"ascii", "SPEECH.AUD", true},
                                           Utf8Case{"twoByte", "\xd0\x9c", true},
                                           Utf8Case{"threeByte", "\xe9\x9f\xb3", true},
                                           Utf8Case{"fourByte", "\xf0\x9f\x8e\xb5", true},
                                           Utf8Case{"latin1Byte", "caf\xe9", false},
                                           Utf8Case{"loneContinuation", "\x80", false},
                                           Utf8Case{"cutSequence", "\xe9\x9f", false},
                                           Utf8Case{"overlongSlash", "\xc0\xaf", false},
                                           Utf8Case{"overlongThreeByte", "\xe0\x80\xaf", false},
                                           Utf8Case{"surrogate", "\xed\xa0\x80", false},
                                           Utf8Case{"aboveUnicode", "\xf4\x90\x80\x80", false},
                                           Utf8Case{"leadF5", "\xf5\x80\x80\x80", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
