#include "plan.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "file_io.hpp"
#include "toolrules/paths.hpp"
#include "sound_source.hpp"

namespace audkit {

namespace {

std::string fileNameOf(const std::string& path) { return fromPath(toPath(path).filename()); }

// Looks at the text alone, so that -o out/ names a directory even when it does not exist yet.
bool endsInSeparator(const std::string& path) {
    if (path.empty()) return false;
    const char last = path.back();
#ifdef _WIN32
    return last == '/' || last == '\\';
#else
    return last == '/';
#endif
}

bool isDirectory(const std::string& path) {
    // With an error code a missing or unreadable path does not throw; it merely counts as no
    // directory.
    std::error_code error;
    return fs::is_directory(toPath(path), error);
}

// What a walk of a directory found: a file the command takes, or a directory
// that could not be read (one failure among the files, not the run's end).
struct Found {
    std::string relative;
    std::string refusal;  // empty for a file to take
};

void walkDirectory(const fs::path& root, const fs::path& relative,
                   const std::vector<std::string>& extensions, std::vector<Found>& found) {
    const auto unreadable = [&](const std::error_code& error) {
        found.push_back({fromPath(relative), "cannot read the directory: " + error.message()});
    };
    std::error_code error;
    fs::directory_iterator it(root / relative, error);
    if (error) return unreadable(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path entry = relative / it->path().filename();
        std::error_code typeError;
        // A link to a directory is not followed: a tree may hold a loop.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            walkDirectory(root, entry, extensions, found);
        else if (it->is_regular_file(typeError) &&
                 takesExtension(fromPath(entry.filename()), extensions))
            found.push_back({fromPath(entry), ""});
    }
    if (error) unreadable(error);
}

// What the command takes under directory, by relative path, sorted.
std::vector<Found> filesUnder(const std::string& directory, Direction direction) {
    std::vector<Found> found;
    walkDirectory(toPath(directory), fs::path(),
                  direction == Direction::Encode ? encodeExtensions() : AUD_EXTENSIONS, found);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });
    return found;
}

// A name with its ASCII letters in lower case.
std::string foldedCase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

// Whether the file system of path's directory takes names equal but for
// case as one file: always on Windows; on Linux a FAT, exFAT, NTFS or SMB
// volume, or a directory that folds case (ext4's and f2fs's casefold).
bool foldsCase(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return true;
#elif defined(__linux__)
    std::string directory = fromPath(toPath(path).parent_path());
    if (directory.empty()) directory = ".";
    struct statfs volume {};
    if (statfs(directory.c_str(), &volume) != 0) return false;
    constexpr long FOLDING_VOLUMES[] = {0x4d44 /* FAT */, 0x2011BAB0 /* exFAT */,
                                        0x5346544e /* NTFS */, 0xFE534D42 /* SMB2 */,
                                        0xFF534D42 /* CIFS */};
    for (const long magic : FOLDING_VOLUMES)
        if (static_cast<long>(volume.f_type) == magic) return true;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool casefold = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    ::close(fd);
    return casefold;
#else
    (void)path;
    return false;
#endif
}

// The refusal of a directory under -r that holds nothing the command takes.
std::string nothingUnder(Direction direction) {
    return direction == Direction::Encode
               ? "no file under it of an extension encode reads (audkit(1), -r)"
               : "no .aud file under it";
}

}  // namespace

std::vector<PlannedFile> planFiles(const PlanRequest& request) {
    const bool toStandardOutput = request.output && *request.output == STANDARD_STREAM;
    // -o names a directory when it is one, ends in a separator, or takes the
    // files of a directory argument under -r.
    const bool treeGiven = request.recursive &&
                           std::any_of(request.inputs.begin(), request.inputs.end(),
                                       [](const std::string& input) { return isDirectory(input); });
    const bool intoDirectory =
        request.output && !toStandardOutput &&
        (endsInSeparator(*request.output) || isDirectory(*request.output) || treeGiven);
    const bool toOneFile = request.output && !toStandardOutput && !intoDirectory;

    std::vector<PlannedFile> files;
    for (const std::string& input : request.inputs) {
        if (input == STANDARD_STREAM) {
            if (!request.output)
                throw UsageError("standard input needs an output: -o FILE or -o -");
            if (intoDirectory) throw UsageError("standard input needs -o FILE or -o -");
            files.push_back({input, *request.output, "", false});
            continue;
        }
        if (isDirectory(input)) {
            if (request.direction == Direction::Repair) {
                files.push_back({input, "", "is a directory"});
                continue;
            }
            if (!request.recursive) {
                files.push_back(
                    {input, "", "is a directory; use -r to convert the files under it"});
                continue;
            }
            const std::vector<Found> under = filesUnder(input, request.direction);
            if (under.empty()) files.push_back({input, "", nothingUnder(request.direction)});
            for (const auto& [relative, refusal] : under) {
                const std::string found =
                    relative.empty() ? input : fromPath(toPath(input) / toPath(relative));
                if (!refusal.empty()) {
                    files.push_back({found, "", refusal});
                } else if (intoDirectory) {
                    files.push_back({found,
                                     fromPath(toPath(*request.output) /
                                              toPath(outputNameFor(relative, request.direction))),
                                     "", true});
                } else {
                    files.push_back({found, outputNameFor(found, request.direction), ""});
                }
            }
            continue;
        }
        std::string output;
        if (request.direction == Direction::Repair && !request.output)
            output = input;  // repaired in place
        else if (toStandardOutput || toOneFile)
            output = *request.output;
        else if (intoDirectory)
            output = fromPath(toPath(*request.output) /
                              toPath(outputNameFor(fileNameOf(input), request.direction)));
        else
            output = outputNameFor(input, request.direction);
        files.push_back({input, output, "", intoDirectory});
    }

    if ((toStandardOutput || toOneFile) && files.size() > 1)
        throw UsageError("-o " + *request.output + " takes exactly one input; " +
                         std::to_string(files.size()) + " were given");

    // Refusals that a look at the names decides, before anything is written.
    std::map<std::string, std::string> outputs;  // output -> the input that writes it
    std::map<std::string, std::string> folded;   // the same, by names folded to lower case
    for (PlannedFile& file : files) {
        if (!file.refusal.empty() || file.output == STANDARD_STREAM) continue;
        const bool inPlace = request.direction == Direction::Repair && file.output == file.input;
        if (inPlace) continue;
        const auto [same, sameAdded] = folded.emplace(foldedCase(file.output), file.input);
        if (file.output == file.input || sameFile(file.input, file.output))
            file.refusal = "the output " + file.output + " is the input";
        else if (const auto [at, added] = outputs.emplace(file.output, file.input); !added)
            file.refusal = "the output " + file.output + " is also that of " + at->second;
        else if (!sameAdded && foldsCase(file.output))
            file.refusal = "the output " + file.output + " is also that of " + same->second +
                           " (names equal but for case are one file here)";
        else if (request.skipExisting && nameTaken(file.output))
            file.skip = true;
        else if (const auto refusal = clobberRefusal(file.output, request.replace))
            file.refusal = *refusal;
    }
    return files;
}

}  // namespace audkit
