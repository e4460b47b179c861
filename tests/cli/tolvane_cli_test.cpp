#include <gtest/gtest.h>

#include <filesystem>

#include "support/cli.hpp"

namespace {

using namespace testing_support;

// The WAV bytes the given chunks decode to: the codes of all chunks decoded as
// one run (the state carries across chunks), each chunk's outSize bytes.
Bytes expectedWav(std::uint16_t rate, const std::vector<AudChunk>& chunks) {
    Bytes codes;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Bytes c = chunkCodes(chunks, i);
        codes.insert(codes.end(), c.begin(), c.end());
    }
    const Bytes pcm = pcmOf(decodeFromStart(codes));
    Bytes wav = wavHeader(rate, static_cast<std::uint32_t>(pcm.size()));
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    return wav;
}

const std::vector<AudChunk> TWO_CHUNKS{{512, 2048, {}}, {100, 400, {}}};

// A rate of 0, which meristo keeps from a WAV file, is decoded as any other.
TEST(TolvaneCli, DecodesWellFormedFile) {
    for (const std::uint16_t rate : {std::uint16_t{22050}, std::uint16_t{0}}) {
        TempDir dir;
        const Bytes aud = audFile(rate, TWO_CHUNKS);
        dir.write("SPEECH.AUD", aud);
        const ProgramRun run = runIn(dir.path(), TOLVANE, {"SPEECH"});
        EXPECT_EQ(run.output, tolvaneBanner() + lines({"Done."}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(regularFiles(dir.path()),
                  (std::map<std::string, Bytes>{{"SPEECH.AUD", aud},
                                                {"SPEECH.WAV", expectedWav(rate, TWO_CHUNKS)}}))
            << rate;
    }
}

TEST(TolvaneCli, OverwritesAnExistingOutput) {
    TempDir dir;
    dir.write("S.AUD", audFile(8000, TWO_CHUNKS));
    dir.write("S.WAV", Bytes(100000, 0x55));
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"S.AUD"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("S.WAV"), expectedWav(8000, TWO_CHUNKS));
}

// Which file is read and which is written, for the names as typed.
struct NamingCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string inputFile;   // created before the run
    std::string outputFile;  // the only new file after it
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.what; }

class TolvaneNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(TolvaneNaming, ReadsAndWritesTheResolvedNames) {
    const NamingCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directories((dir / c.inputFile).parent_path());
    const Bytes aud = audFile(11025, TWO_CHUNKS);
    dir.write(c.inputFile, aud);
    const ProgramRun run = runIn(dir.path(), TOLVANE, c.arguments);
    EXPECT_EQ(run.output, tolvaneBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(regularFiles(dir.path()),
              (std::map<std::string, Bytes>{{c.inputFile, aud},
                                            {c.outputFile, expectedWav(11025, TWO_CHUNKS)}}));
}

const std::string DEEP = std::string(60, 'd') + "/" + std::string(60, 'e') + "/";

INSTANTIATE_TEST_SUITE_P(
    Cli, TolvaneNaming,
    ::testing::Values(
        NamingCase{"defaultExtensions", {"SPEECH"}, "SPEECH.AUD", "SPEECH.WAV"},
        NamingCase{"caseKept", {"speech"}, "speech.AUD", "speech.WAV"},
        NamingCase{"ownExtensionKept", {"SPEECH.VOC"}, "SPEECH.VOC", "SPEECH.WAV"},
        NamingCase{"besideTheInput", {"snd/SPEECH"}, "snd/SPEECH.AUD", "snd/SPEECH.WAV"},
        NamingCase{"secondArgument", {"snd/SPEECH.AUD", "OUT"}, "snd/SPEECH.AUD", "OUT.WAV"},
        NamingCase{"secondWithExtension", {"S.AUD", "o.raw", "ignored"}, "S.AUD", "o.raw"},
        NamingCase{"longNameCut", {"longfilename.aud"}, "longfile.aud", "longfile.WAV"},
        NamingCase{"dotAloneIsAnExtension", {"x."}, "x.", "x.WAV"},
        // An argument is one word: what follows a blank or tab in it is not
        // another name (the base name and extension keep their first characters).
        NamingCase{"blankInTheBaseName", {"my speech.aud"}, "my speec.aud", "my speec.WAV"},
        NamingCase{"tabInAnArgument", {"S.AUD\tOUT"}, "S.AUD", "S.WAV"},
        NamingCase{"blankInTheDirectory", {"My Music/x.aud"}, "My Music/x.aud", "My Music/x.WAV"},
        NamingCase{"blankInTheOutputDirectory",
                   {"My Out/A.AUD", "My Out/y"},
                   "My Out/A.AUD",
                   "My Out/y.WAV"},
        NamingCase{"blanksAtTheEndsDropped", {" \tS.AUD ", "  OUT\t"}, "S.AUD", "OUT.WAV"},
        // The cuts count characters of UTF-8 names and bytes of others.
        NamingCase{"cyrillicCutAt8", {"Музыкальный.звуки"}, "Музыкаль.зву", "Музыкаль.WAV"},
        NamingCase{
            "cjkCutAt8", {"音声ファイルの名前"}, "音声ファイルの名.AUD", "音声ファイルの名.WAV"},
        NamingCase{"notUtf8CutAt8Bytes", {"Музыка\xff"}, "Музы.AUD", "Музы.WAV"},
        NamingCase{"quotesArePartOfTheName", {"\"q\".AUD"}, "\"q\".AUD", "\"q\".WAV"},
        NamingCase{
            "longDirectoryNotCut", {DEEP + "speech"}, DEEP + "speech.AUD", DEEP + "speech.WAV"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
