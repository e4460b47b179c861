#include "audformat/aud_reader.hpp"

namespace aud {

struct AudReader::Walk {
    AudReaderOptions options;
    AudHeader header;
};

AudReader::AudReader(const AudReaderOptions& options) noexcept : walk_(new (std::nothrow) Walk) {
    if (walk_) walk_->options = options;
}
AudReader::~AudReader() = default;
AudReader::AudReader(AudReader&&) noexcept = default;
AudReader& AudReader::operator=(AudReader&&) noexcept = default;

Status AudReader::feed(std::span<const std::uint8_t>) noexcept { return Status::InvalidArgument; }
void AudReader::endInput() noexcept {}
AudStep AudReader::next(std::span<std::uint8_t>) noexcept {
    AudStep step;
    step.event = AudEvent::End;
    step.status = Status::NoMemory;
    return step;
}
const AudHeader& AudReader::header() const noexcept { return walk_->header; }
std::uint64_t AudReader::pcmBytes() const noexcept { return 0; }
std::uint64_t AudReader::bytesTaken() const noexcept { return 0; }

}  // namespace aud
