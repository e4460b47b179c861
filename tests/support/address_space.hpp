#pragma once
// For the tests of what a call does when memory cannot be had: a limit on
// the address space of a forked child. A sanitizer's shadow memory needs
// more address space than such a limit leaves: AUD_SANITIZED says when the
// tests must be skipped.

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUD_SANITIZED 1
#endif
#endif

namespace testing_support {

// Limits this process to the address space it has mapped now and
// extraBytes more; false when the limit cannot be set.
bool limitAddressSpace(std::uint64_t extraBytes);

}  // namespace testing_support
