#include "frontend/program.hpp"
#include "tolvane/aud_to_wav.hpp"

int main(int argc, char** argv) {
    return frontend::programMain(argc, argv, frontend::TOLVANE_PROFILE, tolvane::convertAudToWav);
}
