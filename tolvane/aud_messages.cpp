#include "tolvane/aud_messages.hpp"

namespace tolvane {

std::string audRefusalMessage(aud::AudRefusal refusal, std::string_view inputName) {
    using aud::AudRefusal;
    const std::string name(inputName);
    switch (refusal) {
        case AudRefusal::NotAnAudFile: return "Not an AUD file : " + name;
        case AudRefusal::WrongFileSize: return "Wrong file size : " + name;
        case AudRefusal::NotValidAudFile: return "Not a valid AUD file : " + name;
        case AudRefusal::UnsupportedAudFile: return "Unsupported AUD file !";
        case AudRefusal::EmptyAud: return "Empty AUD !";
    }
    return "Not a valid AUD file : " + name;  // not reached: the switch names every refusal
}

}  // namespace tolvane
