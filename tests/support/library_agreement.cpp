#include "support/library_agreement.hpp"

#include <gtest/gtest.h>

#include "audformat/aud_file.hpp"
#include "tolvane/aud_messages.hpp"

namespace testing_support {

void expectDecodeFileAgrees(const Bytes& aud, const ProgramRun& run,
                            const std::optional<Bytes>& wavLeft) {
    const aud::DecodeResult r = aud::decodeFile(aud);
    // The run ended as tolvane ends for the library's ending; the tables
    // check the words.
    EXPECT_EQ(run.status, tolvane::endingFor(r.end, "", "").exitStatus) << aud::statusText(r.end);
    if (aud::isHeaderRefusal(r.end)) {
        EXPECT_FALSE(wavLeft.has_value());
        return;
    }
    ASSERT_TRUE(wavLeft.has_value());
    // The header announces the AUD header's size until a finished run corrects it.
    const std::uint32_t announced =
        r.end == aud::Status::Ok ? static_cast<std::uint32_t>(r.pcmBytes) : r.header.outSize;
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
