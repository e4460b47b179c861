#include "frontend/program.hpp"
#include "tolvane/aud_to_wav.hpp"

// On Windows the wide arguments, which hold every name the host allows.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    return frontend::programMain(argc, argv, frontend::TOLVANE_PROFILE, tolvane::convertAudToWav);
}
