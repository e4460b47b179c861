// Prints the report of one AUD chunk decoded by the installed audformat library.
#include <cstdio>

#include "chunk_report.hpp"

int main() {
    std::puts(chunkReport().c_str());
    return 0;
}
