#include "support/library_agreement.hpp"

#include <gtest/gtest.h>

#include "audformat/aud_file.hpp"

namespace testing_support {

namespace {

using aud::Status;

// tolvane's words for how decoding ended; none for Done and the runtime error.
std::optional<std::string> fatalMessage(Status end, const std::string& in,
                                        const std::string& out) {
    switch (end) {
        case Status::NotAnAudFile: return "Not an AUD file : " + in;
        case Status::WrongFileSize: return "Wrong file size : " + in;
        case Status::NotValidAudFile: return "Not a valid AUD file : " + in;
        case Status::UnsupportedAudFile: return "Unsupported AUD file !";
        case Status::EmptyAud: return "Empty AUD !";
        case Status::WrongChunkId: return "Wrong chunk ID in : " + in;
        case Status::ChunkTooLarge: return "Chunk too large in : " + in;
        case Status::OutputTooLarge: return "Output too large : " + out;
        default: return std::nullopt;
    }
}

bool refusedBeforeOutput(Status end) {
    return end >= Status::NotAnAudFile && end <= Status::EmptyAud;
}

}  // namespace

void expectDecodeFileAgrees(const Bytes& aud, const std::string& inputName,
                            const std::string& outputName, const ProgramRun& run,
                            const std::optional<Bytes>& wavLeft) {
    const aud::DecodeResult r = aud::decodeFile(aud);
    std::vector<std::string> console;
    for (const aud::DecodeWarning& w : r.warnings) {
        if (w.kind == aud::DecodeWarningKind::WrongChunkSize)
            console.push_back("Chunk size is worng in : " + inputName + " = " +
                              std::to_string(w.compSize) + "->" + std::to_string(w.outSize));
        else
            console.push_back("Wrong Output size in :" + inputName);
    }
    int status = 0;
    if (const auto message = fatalMessage(r.end, inputName, outputName)) {
        const std::vector<std::string> fatal = fatalLines(*message);
        console.insert(console.end(), fatal.begin(), fatal.end());
        status = 1;
    } else if (r.end == Status::TruncatedChunk) {
        status = 100;
    } else {
        console.push_back("Done.");
    }
    const std::string banner = tolvaneBanner();
    ASSERT_EQ(run.output.substr(0, banner.size()), banner);
    std::string shown = run.output.substr(banner.size());
    if (status == 100) {
        // The runtime error report's location is the program's own.
        const std::size_t report = shown.rfind("Runtime error 100 at ");
        ASSERT_NE(report, std::string::npos) << shown;
        shown.resize(report);
    }
    EXPECT_EQ(shown, lines(console));
    EXPECT_EQ(run.status, status);

    if (refusedBeforeOutput(r.end)) {
        EXPECT_FALSE(wavLeft.has_value());
        return;
    }
    ASSERT_TRUE(wavLeft.has_value());
    // The header announces the AUD header's size until a finished run corrects it.
    const std::uint32_t announced =
        r.end == Status::Ok ? static_cast<std::uint32_t>(r.pcmBytes) : r.header.outSize;
    Bytes expected = wavHeader(r.header.sampleRate, announced);
    const Bytes pcm = pcmOf(r.samples);
    expected.insert(expected.end(), pcm.begin(),
                    pcm.begin() + static_cast<std::ptrdiff_t>(r.pcmBytes));
    EXPECT_TRUE(*wavLeft == expected) << "the WAV files differ";
}

void expectEncodeFileAgrees(const Samples& samples, std::uint16_t sampleRate,
                            const Bytes& audLeft) {
    const aud::EncodeResult r = aud::encodeFile(samples, sampleRate);
    EXPECT_EQ(r.end, aud::Status::Ok);
    EXPECT_TRUE(r.file == audLeft) << "the AUD files differ";
}

}  // namespace testing_support
