#pragma once
// The chunk decoders that decodeChunk and decodeChunkToPcm choose between:
// the table-driven scalar one, which runs everywhere, and one on AVX2
// registers, which runs where the CPU has AVX2. Both give the same samples
// and the same state on every input. Private to the library.

#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"

// The AVX2 decoder is built by GCC and clang for x86 hosts, each of its
// functions compiled for AVX2 alone, so the library still runs on any x86 CPU.
// Not for Windows: mingw-w64's GCC does not align the stack for the 32-byte
// spills of AVX code, so the programs there keep the scalar decoder.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(_WIN32)
#define AUDFORMAT_HAS_AVX2_DECODER 1
#else
#define AUDFORMAT_HAS_AVX2_DECODER 0
#endif

namespace aud {

enum class DecodeKernel { Scalar, Avx2 };

// The decoder this process uses: AVX2 when it is built in and the CPU has it.
// Chosen once, on the first call.
DecodeKernel chosenDecodeKernel();

// The chunk decoder chosen, with no check: the state must be in range and
// the output must have room for 2 * compSize samples (4 * compSize bytes).
// decodeChunk and decodeChunkToPcm check and call these.
void decodeUnchecked(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                     std::int16_t* samples);
void decodeToPcmUnchecked(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                          std::uint8_t* pcm);

// Writes 2 * compSize samples as little-endian PCM.
void decodeToPcmScalar(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                       std::uint8_t* pcm);

#if AUDFORMAT_HAS_AVX2_DECODER
bool cpuHasAvx2();

// The same on AVX2; only to be called where cpuHasAvx2(). On these hosts a
// sample in memory is its PCM bytes, so it serves decodeChunk too.
void decodeToPcmAvx2(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                     std::uint8_t* pcm);
#endif

}  // namespace aud
