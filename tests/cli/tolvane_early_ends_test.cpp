// Every way a tolvane run stops early, for the input's own bytes or names:
// the console, the exit status and the files left. Before it creates the
// output nothing new is left; after, the WAV header as first written (the AUD
// header's size) followed by the PCM of every chunk before the one at fault.
#include <gtest/gtest.h>

#include "support/cli.hpp"
#include "support/early_end.hpp"
#include "support/audkit.hpp"
#include "support/library_agreement.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// One chunk that would decode fine, so that only the header is at fault.
const std::vector<AudChunk> ONE_CHUNK{{100, 400, {}}};
const Bytes GOOD_AUD = audFile(22050, ONE_CHUNK);

// A 12-byte AUD header followed by body bytes.
Bytes header(std::uint32_t dataSize, std::uint8_t flags, std::uint8_t type, std::size_t bodyBytes) {
    return joined({audHeader(22050, dataSize, 400, flags, type), Bytes(bodyBytes, 0x77)});
}

Bytes withHeaderBytes(std::uint8_t flags, std::uint8_t type) {
    return audFile(22050, ONE_CHUNK, -1, flags, type);
}

// T.AUD refused before any output exists.
EarlyEnd refused(const char* what, Bytes aud, const std::string& message) {
    return {what, {"T"}, {{"T.AUD", std::move(aud)}}, fatalLines(message), 1, std::nullopt};
}

EarlyEnd usage(const char* what, std::vector<std::string> arguments) {
    return {what, std::move(arguments), {}, {"Usage : TOLVANE fname[.AUD] [outname[.WAV]]", ""},
            1,    std::nullopt};
}

// T.AUD of chunks, stopped by one of them with T.WAV holding what came before.
EarlyEnd stoppedInChunks(const char* what, Bytes aud, std::vector<std::string> console, int status,
                         Bytes wavLeft) {
    return {what,
            {"T"},
            {{"T.AUD", std::move(aud)}},
            std::move(console),
            status,
            LeftFile{"T.WAV", std::move(wavLeft)}};
}

std::vector<EarlyEnd> usageCases() {
    return {
        usage("noArgument", {}),
        usage("emptyArgument", {""}),
        usage("onlyBlanksAndTabs", {" ", "\t \t", ""}),
        usage("controlCodes", {"\x01\x1f", "\r\n"}),
    };
}

std::vector<EarlyEnd> headerCases() {
    return {
        refused("emptyFile", {}, "Not an AUD file : T.AUD"),
        refused("elevenBytes", Bytes(11, 0), "Not an AUD file : T.AUD"),
        refused("oneByteTooLong", withLength(GOOD_AUD, GOOD_AUD.size() + 1),
                "Wrong file size : T.AUD"),
        refused("oneByteTooShort", withLength(GOOD_AUD, GOOD_AUD.size() - 1),
                "Wrong file size : T.AUD"),
        refused("dataSizeAbove2GiB", header(0x80000000u, 2, 99, 0), "Wrong file size : T.AUD"),
        refused("dataSizeAll1s", header(0xFFFFFFFFu, 2, 99, 0), "Wrong file size : T.AUD"),
        refused("sizeCheckedBeforeFlags", header(9, 1, 5, 8), "Wrong file size : T.AUD"),
        refused("flags1", withHeaderBytes(1, 99), "Not a valid AUD file : T.AUD"),
        refused("flags3", withHeaderBytes(3, 99), "Not a valid AUD file : T.AUD"),
        refused("type0", withHeaderBytes(2, 0), "Not a valid AUD file : T.AUD"),
        refused("type100", withHeaderBytes(2, 100), "Not a valid AUD file : T.AUD"),
        refused("validityBeforeSupport", withHeaderBytes(0, 7), "Not a valid AUD file : T.AUD"),
        refused("flags0", withHeaderBytes(0, 99), "Unsupported AUD file !"),
        refused("type1", withHeaderBytes(2, 1), "Unsupported AUD file !"),
        refused("flags0Type1", withHeaderBytes(0, 1), "Unsupported AUD file !"),
        refused("dataSize0", header(0, 2, 99, 0), "Empty AUD !"),
        refused("dataSize7", header(7, 2, 99, 7), "Empty AUD !"),
        refused("flagsBeforeEmpty", header(0, 1, 99, 0), "Not a valid AUD file : T.AUD"),
        refused("supportBeforeEmpty", header(0, 0, 99, 0), "Unsupported AUD file !"),
    };
}

// The input and output names that cannot be opened or created.
std::vector<EarlyEnd> nameCases() {
    return {
        {"missingInput",
         {"NONE"},
         {},
         fatalLines("Error opening file : NONE.AUD"),
         1,
         std::nullopt},
        {"resolvedNameInMessage",
         {"longfilename.aud"},
         {{"longfilename.aud", GOOD_AUD}},
         fatalLines("Error opening file : longfile.aud"),
         1,
         std::nullopt},
        {"inputInMissingDirectory",
         {"no/where"},
         {},
         fatalLines("Error opening file : no/where.AUD"),
         1,
         std::nullopt},
        {"directoryAsInput",
         {"D"},
         {},
         fatalLines("Error opening file : D.AUD"),
         1,
         std::nullopt,
         {"D.AUD"}},
        {"outputInMissingDirectory",
         {"S", "no/OUT"},
         {{"S.AUD", GOOD_AUD}},
         fatalLines("Error writing output file : no/OUT.WAV"),
         1,
         std::nullopt},
        {"directoryAsOutput",
         {"S"},
         {{"S.AUD", GOOD_AUD}},
         fatalLines("Error writing output file : S.WAV"),
         1,
         std::nullopt,
         {"S.WAV"}},
    };
}

// The chunks that stop the run after the output is created.
std::vector<EarlyEnd> chunkCases() {
    constexpr std::uint16_t RATE = 22050;
    const Bytes codesA{KNOWN_CODES[0], KNOWN_CODES[1]};
    const Bytes codesB{KNOWN_CODES[2], KNOWN_CODES[3]};
    const Bytes pcmA = pcmOf(firstOf(KNOWN_SAMPLES, 4));
    const Bytes knownPcm = pcmOf(KNOWN_SAMPLES);
    const std::vector<std::string> shortRead{"Runtime error 100 at 0001:0001."};
    // The chunk header cut after 5 of its 8 bytes; dataSize matches the file's length.
    const Bytes cutChunkHeader = joined({audHeader(16000, 12 + 5, 16), audChunkHeader(4, 16),
                                         KNOWN_CODES, Bytes{0x04, 0x00, 0x10, 0x00, 0xAF}});
    return {
        stoppedInChunks("wrongChunkId",
                        audFile(RATE, {{2, 8, codesA}, {2, 8, codesB, 0x0100DEAF}, {2, 8, codesA}}),
                        fatalLines("Wrong chunk ID in : T.AUD"), 1,
                        joined({wavHeader(RATE, 24), pcmA})),
        stoppedInChunks("wrongFirstChunkId", audFile(RATE, {{2, 8, codesA, 0x0000AFDE}}, 777),
                        fatalLines("Wrong chunk ID in : T.AUD"), 1, wavHeader(RATE, 777)),
        stoppedInChunks("idCheckedBeforeSize",
                        audFile(RATE, {{2, 8, codesA}, {2, 65535, codesB, 0xDEAE}}),
                        fatalLines("Wrong chunk ID in : T.AUD"), 1,
                        joined({wavHeader(RATE, 8 + 65535), pcmA})),
        stoppedInChunks("chunkTooLarge", audFile(RATE, {{2, 8, codesA}, {2, 65522, codesB}}),
                        fatalLines("Chunk too large in : T.AUD"), 1,
                        joined({wavHeader(RATE, 8 + 65522), pcmA})),
        stoppedInChunks("chunkTooLargeBeforeTheWarning",
                        audFile(RATE, {{2, 6, codesA}, {0, 65521, {}}}),
                        {"Chunk size is worng in : T.AUD = 2->6", "", "Chunk too large in : T.AUD",
                         ""},
                        1, joined({wavHeader(RATE, 6 + 65521), pcmOf(firstOf(KNOWN_SAMPLES, 3))})),
        // The second chunk announces 100 code bytes and holds 30.
        stoppedInChunks("codesPastTheEnd",
                        audFile(16000, {{4, 16, KNOWN_CODES}, {100, 400, patternCodes(30, 9)}}),
                        shortRead, 100, joined({wavHeader(16000, 416), knownPcm})),
        stoppedInChunks("chunkHeaderPastTheEnd", cutChunkHeader, shortRead, 100,
                        joined({wavHeader(16000, 16), knownPcm})),
    };
}

// The same stops after enough chunks for the output to be written behind and
// the chunks decoded together: every chunk before the one at fault is in the
// file, and a warning comes after the chunks before it.
std::vector<EarlyEnd> threadedChunkCases() {
    constexpr std::uint16_t RATE = 22050;
    const std::vector<AudChunk> before(2100, AudChunk{512, 2048, {}});
    // T.AUD of the chunks; T.WAV left with the PCM of the first `kept` of them.
    const auto stopped = [&](const char* what, std::vector<AudChunk> chunks, std::size_t kept,
                             std::vector<std::string> console, int status) {
        const Bytes aud = audFile(RATE, chunks);
        const Bytes pcm = expectedWavOf(RATE, {chunks.begin(),
                                               chunks.begin() + static_cast<std::ptrdiff_t>(kept)});
        std::uint32_t claimed = 0;  // the AUD header's outSize
        for (const AudChunk& c : chunks) claimed += c.outSize;
        return stoppedInChunks(what, aud, std::move(console), status,
                               joined(
                                   {wavHeader(RATE, claimed), Bytes(pcm.begin() + 44, pcm.end())}));
    };
    const auto then = [&](std::vector<AudChunk> last) {
        std::vector<AudChunk> chunks = before;
        chunks.insert(chunks.end(), last.begin(), last.end());
        return chunks;
    };
    const Bytes codes{KNOWN_CODES[0], KNOWN_CODES[1]};
    const std::vector<std::string> shortRead{"Runtime error 100 at 0001:0001."};
    std::vector<std::string> warned{"Chunk size is worng in : T.AUD = 100->396"};
    const std::vector<std::string> wrongId = fatalLines("Wrong chunk ID in : T.AUD");
    warned.insert(warned.end(), wrongId.begin(), wrongId.end());

    // A chunk header cut after 5 of its 8 bytes: the file ends there.
    const Bytes beforeAud = audFile(RATE, before);
    const Bytes beforePcm = expectedWavOf(RATE, before);
    const Bytes cutHeader = joined(
        {audHeader(RATE, static_cast<std::uint32_t>(beforeAud.size() - 12 + 5),
                   static_cast<std::uint32_t>(beforePcm.size() - 44)),
         Bytes(beforeAud.begin() + 12, beforeAud.end()), Bytes{0x04, 0x00, 0x10, 0x00, 0xAF}});

    return {
        stopped("threadedWrongChunkId", then({{2, 8, codes, 0x0100DEAF}, {2, 8, codes}}),
                before.size(), wrongId, 1),
        stopped("threadedChunkTooLarge", then({{2, 65522, codes}}), before.size(),
                fatalLines("Chunk too large in : T.AUD"), 1),
        stopped("threadedCodesPastTheEnd", then({{100, 400, patternCodes(30, 9)}}), before.size(),
                shortRead, 100),
        stopped("threadedWarningThenWrongChunkId",
                then({{100, 396, {}}, {512, 2048, {}}, {2, 8, codes, 0xDEAE}}), before.size() + 2,
                warned, 1),
        stoppedInChunks("threadedChunkHeaderPastTheEnd", cutHeader, shortRead, 100, beforePcm),
    };
}

class TolvaneEarlyEnd : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(TolvaneEarlyEnd, ConsoleStatusAndFilesLeft) {
    const EarlyEnd& c = GetParam();
    const ProgramRun run = expectEarlyEnd(c, TOLVANE, tolvaneBanner());
    const bool oneAudInput = c.arguments == std::vector<std::string>{"T"} && c.files.size() == 1 &&
                             c.files[0].first == "T.AUD";
    if (oneAudInput)
        expectAudkitDecodeAgrees(c.files[0].second, run,
                                 c.left ? std::optional<Bytes>(c.left->bytes) : std::nullopt);
    // A row of one AUD input: the library's decodeFile tells the same story.
    if (c.arguments == std::vector<std::string>{"T"} && c.files.size() == 1 &&
        c.files[0].first == "T.AUD")
        expectDecodeFileAgrees(c.files[0].second, run,
                               c.left ? std::optional<Bytes>(c.left->bytes) : std::nullopt);
}

const auto caseName = [](const auto& testInfo) { return std::string(testInfo.param.what); };
INSTANTIATE_TEST_SUITE_P(Usage, TolvaneEarlyEnd, ::testing::ValuesIn(usageCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Header, TolvaneEarlyEnd, ::testing::ValuesIn(headerCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Names, TolvaneEarlyEnd, ::testing::ValuesIn(nameCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Chunks, TolvaneEarlyEnd, ::testing::ValuesIn(chunkCases()), caseName);
INSTANTIATE_TEST_SUITE_P(ThreadedChunks, TolvaneEarlyEnd, ::testing::ValuesIn(threadedChunkCases()),
                         caseName);

// The WAV header's 32-bit sizes hold at most 0xFFFFFFFF - 36 PCM bytes. Chunks
// without codes make that much PCM from a small input; the output is a link to
// /dev/null so that nothing lands on the disk. A chunk's codes are read before
// its PCM is held against the limit: a last chunk that would pass it but whose
// codes run past the end of the file is a short read.
TEST(TolvaneOutputLimit, RefusesTheChunkThatPassesTheWavLimit) {
    struct Row {
        const char* what;
        AudChunk last;
        std::vector<std::string> console;
        int status;
    };
    const std::vector<Row> rows{
        {"fits", {0, 219, {}}, {"Chunk size is worng in : T.AUD = 0->219", "Done."}, 0},
        {"passes", {0, 220, {}}, {"", "Output too large : T.WAV", ""}, 1},
        {"passesWithCodesPastTheEnd",
         {100, 220, patternCodes(30, 9)},
         {"Chunk size is worng in : T.AUD = 100->220", "Runtime error 100 at 0001:0001."},
         100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<AudChunk> chunks(65552, AudChunk{0, 65520, {}});
        chunks.push_back(row.last);  // 65552 x 65520 + 219 = 0xFFFFFFFF - 36
        TempDir dir;
        dir.write("T.AUD", audFile(22050, chunks));
        fs::create_symlink("/dev/null", dir / "T.WAV");
        const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
        EXPECT_EQ(run.output, tolvaneBanner() + lines(row.console));
        EXPECT_EQ(run.status, row.status);
    }
}

}  // namespace
