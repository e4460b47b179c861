#include "frontend/program.hpp"
#include "meristo/wav_to_aud.hpp"

int main(int argc, char** argv) {
    return frontend::programMain(argc, argv, frontend::MERISTO_PROFILE, meristo::convertWavToAud);
}
