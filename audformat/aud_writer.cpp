#include "audformat/aud_writer.hpp"

namespace aud {

struct AudWriter::Work {
    AudWriterOptions options;
};

std::optional<AudHeader> audHeaderFor(std::uint16_t, std::uint64_t) noexcept { return {}; }
std::uint64_t audFileBytesFor(std::uint64_t) noexcept { return 0; }

AudWriter::AudWriter() = default;
AudWriter::~AudWriter() = default;
std::unique_ptr<AudWriter> AudWriter::create(const AudWriterOptions&) noexcept { return nullptr; }
Status AudWriter::checkOptions(const AudWriterOptions&) noexcept { return Status::InvalidArgument; }
std::span<std::int16_t> AudWriter::room() noexcept { return {}; }
void AudWriter::added(std::size_t) noexcept {}
std::size_t AudWriter::add(std::span<const std::int16_t>) noexcept { return 0; }
void AudWriter::finish() noexcept {}
void AudWriter::stop() noexcept {}
std::size_t AudWriter::nextChunkBytes() const noexcept { return 0; }
std::size_t AudWriter::take(std::span<std::uint8_t>) noexcept { return 0; }
Status AudWriter::status() const noexcept { return Status::Ok; }
AudHeader AudWriter::header() const noexcept { return {}; }
std::uint64_t AudWriter::samplesAdded() const noexcept { return 0; }
unsigned AudWriter::threads() const noexcept { return 1; }

}  // namespace aud
