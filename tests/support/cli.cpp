/*
 * Gives tests a private directory that lasts as long as its TempDir object, runs programs in it
 * and takes snapshots of the files there. It also builds the console text expected from the
 * programs, where lines end in CR LF.
 */
#include "support/cli.hpp"

#include "support/spawn.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "audtest.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code form does not throw on a file system error, which would be fatal in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    writeFile(path_ / name, bytes);
}

Bytes TempDir::read(const std::string& name) const { return readFile(path_ / name); }

bool TempDir::exists(const std::string& name) const {
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

ProgramRun runIn(const std::filesystem::path& directory, const std::string& program,
                 const std::vector<std::string>& arguments) {
    return finish(spawnIn(directory, program, arguments), "");
}

std::string lines(const std::vector<std::string>& text) {
    std::string joined;
    // Every line gets an ending, the last included: {"", "x", ""} gives "\r\nx\r\n\r\n".
    for (const std::string& line : text) joined += line + "\r\n";
    return joined;
}

std::vector<std::string> fatalLines(const std::string& message) { return {"", message, ""}; }

std::map<std::string, Bytes> regularFiles(const std::filesystem::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so a link to a regular file needs the second test.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), root).generic_string()] =
            Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::string tolvaneBanner() {
    return lines({"TOLVANE V1.1   AUD (IMA ADPCM) to WAV converter, release " AUD_RELEASE, ""});
}

std::string meristoBanner() {
    return lines({"MERISTO V1.1   WAV to AUD (IMA ADPCM) converter, release " AUD_RELEASE, ""});
}

}  // namespace testing_support
