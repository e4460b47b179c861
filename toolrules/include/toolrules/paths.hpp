#pragma once
// Names are held as UTF-8 text, as given on the command line (on Windows the
// wide arguments turned into UTF-8); these turn them into the host's paths
// and back.

#include <filesystem>
#include <string>

namespace audkit {

inline std::filesystem::path toPath(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

inline std::string fromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace audkit
