/*
 * Caps the address space of the calling process at what it has mapped now plus an allowance, so
 * that allocations beyond it fail.
 */
#include "support/address_space.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

bool limitAddressSpace(std::uint64_t extraBytes) {
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    // statm counts in pages: 1000 pages of 4096 bytes are 4,096,000 bytes.
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + extraBytes, mapped + extraBytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testing_support
