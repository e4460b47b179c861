#pragma once
// The size limits of AUD and WAV files: the largest chunk, and those that
// keep the 32-bit size fields of the files honest, past which a header would
// wrap. Decoding stops before its PCM passes what a WAV
// header can describe; encoding stops before the AUD header's sizes pass 32
// bits.

#include <cstddef>
#include <cstdint>

namespace aud {

// Every sample rate the header's 16 bits hold is valid, 0 included: a WAV
// file may declare 0, meristo keeps the rate it is given, and stored files
// hold it. A reader describes such a file as any other; only a duration it
// cannot give. The writers (C++, C) and the programs take every valid rate.
inline constexpr std::uint64_t MAX_SAMPLE_RATE = 0xFFFF;
inline constexpr bool isValidSampleRate(std::uint64_t rate) { return rate <= MAX_SAMPLE_RATE; }

// Chunks that stand for more PCM than this are refused.
inline constexpr std::uint32_t MAX_CHUNK_OUT_SIZE = 65520;

// The largest PCM byte count a WAV header's 32-bit sizes describe: its RIFF
// size is the PCM size plus 36.
inline constexpr std::uint64_t MAX_PCM_BYTES = 0xFFFFFFFFull - 36;

// The AUD header's 32-bit sizes hold no more than this.
inline constexpr std::uint64_t MAX_AUD_SIZE = 0xFFFFFFFFull;

// Whether a chunk of n samples, after outTotal bytes of PCM, keeps both sizes
// of the AUD header within 32 bits. Only the PCM size needs checking: every
// chunk but the last is a full block, whose 8 + 512 bytes of chunk data stand
// for 2048 bytes of PCM, so the data size stays far below the PCM size
// whenever either comes near the limit.
inline constexpr bool chunkFitsAudHeader(std::uint64_t outTotal, std::size_t n) {
    return outTotal + 2 * static_cast<std::uint64_t>(n) <= MAX_AUD_SIZE;
}

// The samples of pcmBytes of PCM: whole 16-bit samples. The odd last byte of
// a PCM that a chunk of odd outSize leaves is no sample (a WAV reader of
// tolvane's file sees none either); every length a tool or the package tells
// is this count.
inline constexpr std::uint64_t samplesOfPcm(std::uint64_t pcmBytes) { return pcmBytes / 2; }

}  // namespace aud
