/*
 * Joins a program's name, version, notice and release into one banner line and sends it, like the
 * usage line, through say with an empty line after it.
 */
#include "frontend/banner.hpp"

#include <string>

#include "frontend/run.hpp"
#include "frontend/version.hpp"

namespace frontend {

void printBanner(Run& run, const ProgramProfile& profile) {
    std::string banner(profile.name);
    banner.append(" V").append(INTERFACE_VERSION).append("   ").append(profile.notice);
    banner.append(", release ").append(RELEASE);
    say(run, banner);
    say(run, "");
}

void printUsage(Run& run, const ProgramProfile& profile) {
    say(run, profile.usageLine);
    say(run, "");
}

}  // namespace frontend
