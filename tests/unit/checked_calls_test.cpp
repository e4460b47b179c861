// What every public coding call does with what it is given: a state out of
// range or an output too short is refused with nothing written and the state
// unchanged; the one-code calls clamp the state into range instead; a record
// buffer shorter than the record is refused. Run under the sanitizers, these
// rows also show that no call reads or writes outside what it is given.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/aud_chunk_pcm.hpp"
#include "audformat/aud_records.hpp"
#include "audformat.h"

namespace {

using aud::AdpcmState;
using aud::Status;

// Each byte holds two 4-bit codes, low half first. SAMPLES are what they decode to from state {0,
// 0}: code 7 at step 7 adds 0+1+3+7 = 11, the next 7 at step 16 adds 30 for 41, and the final 0x08
// takes 528 to 497, then 525.
const std::vector<std::uint8_t> CODES{0x77, 0x77, 0x06, 0x08};
const std::vector<std::int16_t> SAMPLES{11, 41, 104, 240, 494, 528, 497, 525};
// Fill for outputs before a call; a byte that still holds it counts as not written. The check on
// successful calls needs their last byte to differ from it, as with sample 525, which is 0x020D.
constexpr std::uint8_t UNTOUCHED = 0xA5;

// One call on the four codes or eight samples above, with an output of
// `room` elements of its own kind, all set to UNTOUCHED beforehand.
struct Call {
    const char* name;
    std::size_t needed;  // the output elements the call needs
    // Refills out, makes the call on the state in place and returns its status. room counts
    // elements but out counts bytes, so for calls that write 16-bit samples out is twice as long
    // as room.
    std::function<Status(AdpcmState&, std::size_t room, std::vector<std::uint8_t>& out)> run;
};

// Puts the C++ and C calls behind one signature so that the same rows apply to each. needed must
// be exact: one too high and the oneShort row would succeed.
std::vector<Call> calls() {
    return {
        {"decodeChunk", 8,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(2 * room, UNTOUCHED);
             return aud::decodeChunk(CODES, s, {reinterpret_cast<std::int16_t*>(out.data()), room});
         }},
        {"decodeChunkToPcm", 16,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(room, UNTOUCHED);
             return aud::decodeChunkToPcm(CODES, s, out);
         }},
        {"encodeBlock", 4,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(room, UNTOUCHED);
             return aud::encodeBlock(SAMPLES, s, out);
         }},
        {"encodeBlockOdd", 4,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(room, UNTOUCHED);
             // An odd count still fills a whole last byte: 7 samples need (7 + 1) / 2 = 4 bytes,
             // as 8 do.
             return aud::encodeBlock(std::span{SAMPLES}.first(7), s, out);
         }},
        // A chunk of outSize 20 from 4 code bytes: 16 decoded bytes and 2 fill samples.
        {"decodeChunkPcm", 20,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(room, UNTOUCHED);
             return aud::decodeChunkPcm(CODES, 20, s, out);
         }},
        {"aud_decode_chunk", 8,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(2 * room, UNTOUCHED);
             // The state goes into the C struct and is copied back afterwards, so a change made by
             // a refused call would show in s. Braces forbid narrowing, so values such as -5 or
             // 40000 arrive unaltered.
             aud_state c{s.stepIndex, 0, s.predictor};
             const aud_status status =
                 aud_decode_chunk(CODES.data(), CODES.size(), &c,
                                  reinterpret_cast<std::int16_t*>(out.data()), room);
             s = {c.step_index, c.predictor};
             return static_cast<Status>(status);
         }},
        {"aud_encode_block", 4,
         [](AdpcmState& s, std::size_t room, std::vector<std::uint8_t>& out) {
             out.assign(room, UNTOUCHED);
             aud_state c{s.stepIndex, 0, s.predictor};
             const aud_status status =
                 aud_encode_block(SAMPLES.data(), SAMPLES.size(), &c, out.data(), room);
             s = {c.step_index, c.predictor};
             return static_cast<Status>(status);
         }},
    };
}

struct Row {
    const char* what;
    AdpcmState state;
    // Signed and in elements, not bytes: -1 leaves a call that writes samples two bytes short.
    long roomChange;  // the output's room against what the call needs
    Status expected;
};

// Step indexes run from 0 to 88 and predictors from -32768 to 32767, so 89, 32768 and -32769 are
// the first values outside. The last row breaks both rules and expects InvalidState, which fixes
// the order: state first, then room.
const std::vector<Row> ROWS{
    {"fits", {0, 0}, 0, Status::Ok},
    {"roomToSpare", {40, -1000}, 3, Status::Ok},
    {"oneShort", {0, 0}, -1, Status::BufferTooShort},
    {"stepIndex200", {200, 0}, 0, Status::InvalidState},
    {"stepIndex89", {89, 0}, 0, Status::InvalidState},
    {"stepIndexNegative", {-5, 0}, 0, Status::InvalidState},
    {"predictorAbove", {0, 32768}, 0, Status::InvalidState},
    {"predictorBelow", {0, -32769}, 0, Status::InvalidState},
    {"bothOut", {-5, 40000}, 0, Status::InvalidState},
    {"stateCheckedBeforeRoom", {200, 0}, -1, Status::InvalidState},
};

TEST(CheckedCalls, RefuseWithNothingWrittenElseWriteOnlyWhatTheyNeed) {
    for (const Call& call : calls()) {
        for (const Row& row : ROWS) {
            SCOPED_TRACE(std::string(call.name) + " " + row.what);
            // A roomChange of -1 converts to the largest size_t, and the unsigned sum wraps back:
            // 8 and -1 give 7. A call with needed 0 would wrap to a huge room instead.
            const std::size_t room = call.needed + static_cast<std::size_t>(row.roomChange);
            AdpcmState state = row.state;
            std::vector<std::uint8_t> out;
            EXPECT_EQ(call.run(state, room, out), row.expected);
            if (row.expected != Status::Ok) {
                EXPECT_EQ(state, row.state);
                EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), UNTOUCHED));
            } else {
                // What the call needs is written, nothing past it.
                const std::size_t used = out.size() / room * call.needed;
                // out.size() / room is the bytes per element, so used is in bytes: decodeChunk
                // with 3 to spare gives 22 / 11 * 8 = 16, and bytes 16 to 21 must keep the fill. A
                // call that stopped early would leave the fill in the last needed byte.
                EXPECT_NE(out[used - 1], UNTOUCHED);
                for (std::size_t i = used; i < out.size(); ++i) EXPECT_EQ(out[i], UNTOUCHED) << i;
            }
        }
    }
}

// Runs each out-of-range state beside its nearest valid one. Equal results and equal states
// afterwards show that the clamped values are both used and stored.
TEST(CheckedCalls, OneCodeCallsClampTheStateIntoRange) {
    struct Clamp {
        AdpcmState given, as;
    };
    for (const Clamp& c : std::vector<Clamp>{{{200, 0}, {88, 0}},
                                             {{-5, 40000}, {0, 32767}},
                                             {{3, -99999}, {3, -32768}}}) {
        // 0xF7 has bits set above the 4-bit code; they must be ignored, making it act like 0x07.
        for (const std::uint8_t code : std::vector<std::uint8_t>{0x00, 0x07, 0x0F, 0xF7}) {
            AdpcmState given = c.given;
            AdpcmState as = c.as;
            EXPECT_EQ(aud::reconstruct(given, code), aud::reconstruct(as, code & 0x0F));
            EXPECT_EQ(given, as);
        }
        // The ends of the range give the widest differences: sample -32768 against predictor 32767
        // is -65535, which needs more than 16 bits.
        for (const std::int16_t sample : std::vector<std::int16_t>{-32768, -1, 0, 500, 32767}) {
            AdpcmState given = c.given;
            AdpcmState as = c.as;
            EXPECT_EQ(aud::encodeSample(given, sample), aud::encodeSample(as, sample));
            EXPECT_EQ(given, as);
        }
    }
}

TEST(CheckedCalls, RecordsRefuseAShortBuffer) {
    std::vector<std::uint8_t> bytes(aud::AUD_HEADER_SIZE, UNTOUCHED);
    const std::span<std::uint8_t> all(bytes);
    const aud::AudHeader header = aud::makeAudHeader(1, 2, 3);
    const aud::AudChunkHeader chunk{1, 4, aud::AUD_CHUNK_ID};
    aud::AudHeader parsed = header;
    aud::AudChunkHeader parsedChunk = chunk;
    EXPECT_EQ(aud::parseAudHeader(all.first(11), parsed), aud::Status::BufferTooShort);
    EXPECT_EQ(parsed, header);
    EXPECT_EQ(aud::parseAudChunkHeader(all.first(7), parsedChunk), aud::Status::BufferTooShort);
    EXPECT_EQ(parsedChunk, chunk);
    EXPECT_EQ(aud::serializeAudHeader(header, all.first(11)), aud::Status::BufferTooShort);
    EXPECT_EQ(aud::serializeAudChunkHeader(chunk, all.first(7)), aud::Status::BufferTooShort);
    // One comparison covers both refused serializations, so it must come before anything that may
    // write to bytes.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), UNTOUCHED));
    // At the exact size parsing succeeds even on fill bytes: a chunk id of 0xA5A5A5A5 is not
    // AUD_CHUNK_ID, yet the contents are not judged here.
    EXPECT_EQ(aud::parseAudHeader(all, parsed), aud::Status::Ok);
    EXPECT_EQ(aud::parseAudChunkHeader(all.first(8), parsedChunk), aud::Status::Ok);
}

TEST(CheckedCalls, CInterfaceRefusesNullPointers) {
    aud_state state{};
    // Left unset, as are the codes: the calls given them are refused over another argument and
    // must not read them.
    std::int16_t samples[8];
    std::uint8_t codes[4];
    EXPECT_EQ(aud_decode_chunk(nullptr, 4, &state, samples, 8), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_decode_chunk(codes, 4, nullptr, samples, 8), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_decode_chunk(codes, 4, &state, nullptr, 8), AUD_ERROR_INVALID_ARGUMENT);
    // Null is accepted where the matching size is 0: an empty chunk has nothing to read or write.
    EXPECT_EQ(aud_decode_chunk(nullptr, 0, &state, nullptr, 0), AUD_OK);
    EXPECT_EQ(aud_encode_block(nullptr, 8, &state, codes, 4), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_encode_block(samples, 8, &state, nullptr, 4), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_decode_file(nullptr, 12, 0, nullptr), AUD_ERROR_INVALID_ARGUMENT);
    // Has no initial value, so the null samples checked below must come from the refused call.
    // That is what lets a caller free the struct after a refusal.
    aud_decoded decoded;
    EXPECT_EQ(aud_decode_file(nullptr, 12, 0, &decoded), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(decoded.samples, nullptr);
    // With size 0 a null file counts as an empty one, so the refusal is about the header, not the
    // argument.
    EXPECT_EQ(aud_decode_file(nullptr, 0, 0, &decoded), AUD_ERROR_NOT_AN_AUD_FILE);
    aud_decoded_free(&decoded);
    aud_decoded_free(nullptr);
    // Both outputs start with values the refused call must replace; otherwise the caller could
    // take the old pointer for a buffer to free.
    std::uint8_t* file = codes;
    std::uint64_t size = 99;
    EXPECT_EQ(aud_encode_file(nullptr, 3, 22050, &file, &size), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(aud_encode_file(samples, 8, 22050, nullptr, &size), AUD_ERROR_INVALID_ARGUMENT);
    aud_free(nullptr);
    EXPECT_STREQ(aud_strerror(AUD_ERROR_INVALID_STATE), "coding state out of range");
    EXPECT_STREQ(aud_strerror(12345), "unknown status");
}

// Each status's category, in C as in C++: a caller tells results apart by it.
TEST(CheckedCalls, StatusCategories) {
    struct CategoryRow {
        aud_status status;
        aud_status_category category;
    };
    // The last three numbers must come back as unknown instead of falling into a neighbouring
    // category.
    const CategoryRow rows[] = {{AUD_OK, AUD_CATEGORY_OK},
                                {AUD_ERROR_INVALID_STATE, AUD_CATEGORY_ARGUMENT},
                                {AUD_ERROR_INVALID_ARGUMENT, AUD_CATEGORY_ARGUMENT},
                                {AUD_ERROR_NOT_AN_AUD_FILE, AUD_CATEGORY_HEADER_REFUSAL},
                                {AUD_ERROR_EMPTY_AUD, AUD_CATEGORY_HEADER_REFUSAL},
                                {AUD_ERROR_WRONG_CHUNK_ID, AUD_CATEGORY_CHUNK_ENDING},
                                {AUD_ERROR_OUTPUT_TOO_LARGE, AUD_CATEGORY_CHUNK_ENDING},
                                {AUD_ERROR_NO_MEMORY, AUD_CATEGORY_NO_RESOURCES},
                                {4, AUD_CATEGORY_UNKNOWN},
                                {20, AUD_CATEGORY_UNKNOWN},
                                {-1, AUD_CATEGORY_UNKNOWN}};
    for (const CategoryRow& row : rows) {
        EXPECT_EQ(aud_status_category_of(row.status), row.category) << row.status;
        // The C++ function gets the same raw number and its result is cast to the C enum, so the
        // two category enums must agree value by value.
        EXPECT_EQ(static_cast<aud_status_category>(
                      aud::statusCategory(static_cast<aud::Status>(row.status))),
                  row.category)
            << row.status;
    }
    for (const aud::StatusRow& row : aud::STATUS_ROWS)
        EXPECT_STREQ(aud_strerror(static_cast<aud_status>(row.status)), row.text);
}

}  // namespace
