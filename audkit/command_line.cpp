/*
 * Builds the parser from the SUBCOMMANDS table, one subcommand per row, and turns the arguments
 * into Options or an exit status. The options are bound by reference to one Options object, which
 * the parse fills in and the function returns by value. Help, version and usage errors arrive as
 * exceptions; their text is printed here, so the caller has just the status to pass on.
 */
#include "command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "audformat/version.hpp"

namespace audkit {

namespace {

struct Subcommand {
    const char* name;
    Command command;
    const char* description;
};

constexpr Subcommand SUBCOMMANDS[] = {
    {"info", Command::Info, "Say what AUD and WAV files hold, without converting them"},
    {"decode", Command::Decode, "Decode AUD files into WAV files (the bytes tolvane writes)"},
    {"encode", Command::Encode, "Encode WAV and other sound files into AUD files (as meristo)"},
    {"repair", Command::Repair, "Write anew an AUD file whose header does not match its chunks"},
};

}  // namespace

Parsed parseCommandLine(std::vector<std::string> arguments) {
    CLI::App app{
        "audkit: AUD sound files for today's command line: many files at once, names "
        "as given, pipes, no surprise overwrites.",
        "audkit"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", std::string("audkit ") + AUDKIT_VERSION + " (audformat " +
                                          aud::versionString() + ")");
    Options options;
    for (const Subcommand& s : SUBCOMMANDS) {
        CLI::App* sub = app.add_subcommand(s.name, s.description);
        // The callback runs inside app.parse and records which subcommand was chosen, so options
        // has to outlive the parse.
        sub->callback([&options, command = s.command] { options.command = command; });
        const char* what = s.command == Command::Info ? "FILE" : "FILE|DIR";
        // The four subcommands write to the same options.files; require_subcommand(1) lets exactly
        // one of them be given.
        sub->add_option("files", options.files, "The files; - for standard input")
            ->required()
            ->type_name(what);
        if (s.command == Command::Info) {
            sub->add_flag("--json", options.json, "One JSON object per file per line");
            continue;
        }
        sub->add_option("-o,--output", options.output,
                        s.command == Command::Repair
                            ? "Write to PATH (a file, or a directory) instead of in place"
                            : "Write to PATH: a file (one input), - for standard output, or a "
                              "directory (existing, or a name ending in /)")
            ->type_name("PATH");
        sub->add_flag("-f,--force", options.replace, "Replace an existing output");
        if (s.command == Command::Repair) continue;
        sub->add_flag("-r,--recursive", options.recursive,
                      "Take every file under a directory given");
        // The range refuses 0, so a jobs of 0 in the result means that -j was not given.
        sub->add_option("-j,--jobs", options.jobs,
                        "Convert N files at once (default: the cores the process may use)")
            ->type_name("N")
            ->check(CLI::Range(1u, 1024u));
        sub->add_flag("-q,--quiet", options.quiet, "Print failures only");
    }

    // CLI11 takes a vector of arguments from its back, so decode a.aud has to be passed as a.aud,
    // decode.
    std::reverse(arguments.begin(), arguments.end());
    try {
        // The help and version exceptions derive from CLI::ParseError, so its handler has to stay
        // last or they would end with status 2.
        app.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        std::cerr << "audkit: " << error.what() << "\nTry 'audkit --help'.\n";
        return {std::nullopt, 2};
    }
    return {options, 0};
}

}  // namespace audkit
