#pragma once
// Expected file images and directory contents for the command-line tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace testing_support {

// The 44-byte header tolvane writes, laid out field by field.
Bytes wavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes);

// Samples as PCM bytes, low byte first.
Bytes pcmOf(const std::vector<std::int16_t>& samples);

// The samples of the given code bytes, decoded as one run from the initial state.
std::vector<std::int16_t> decodeFromStart(const Bytes& codes);

// The code bytes audFile writes for chunks[index] (its own or the made-up ones).
Bytes chunkCodes(const std::vector<AudChunk>& chunks, std::size_t index);

// Every regular file under root (relative path -> bytes); symbolic links and
// directories are left out.
std::map<std::string, Bytes> regularFiles(const std::filesystem::path& root);

}  // namespace testing_support
