#include "frontend/program.hpp"
#include "meristo/wav_to_aud.hpp"

// On Windows the wide arguments, which hold every name the host allows.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    return frontend::programMain(argc, argv, frontend::MERISTO_PROFILE, meristo::convertWavToAud);
}
