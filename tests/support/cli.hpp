#pragma once
// Running the built programs in a temporary directory.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace testing_support {

inline const std::string TOLVANE = TOLVANE_PATH;
inline const std::string MERISTO = MERISTO_PATH;

struct ProgramRun {
    int status = -1;     // exit status, or 128 + signal number when killed
    std::string output;  // everything written to standard output
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Runs program with arguments in directory; standard error is discarded.
ProgramRun runIn(const std::filesystem::path& directory, const std::string& program,
                 const std::vector<std::string>& arguments);

// The console text of lines joined with CR LF endings.
std::string lines(const std::vector<std::string>& text);

// The lines of a fatal message: a blank line, the message, a blank line.
std::vector<std::string> fatalLines(const std::string& message);

// Every regular file under root (relative path -> bytes); symbolic links and
// directories are left out.
std::map<std::string, Bytes> regularFiles(const std::filesystem::path& root);

// The banner lines both programs print first.
std::string tolvaneBanner();
std::string meristoBanner();

}  // namespace testing_support
