/*
 * Builds a CLI11 parser from the SUBCOMMANDS table, runs it and turns the result into Options.
 * CLI11 is told to let unknown arguments through and to hand over numbers and channels as text, so
 * that the checks after the parse can refuse them in audkit's own words. Those checks and the
 * translated parser errors throw CommandLineError, which parseCommandLine catches in one place,
 * prints through printUsageError and turns into status 2. Help and version texts go to standard
 * output with status 0.
 */
#include "command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "audformat/version.hpp"
#include "batch.hpp"
#include "toolrules/paths.hpp"
#include "sound_source.hpp"

namespace audkit {

namespace {

struct Subcommand {
    const char* name;
    Command command;
    const char* description;
};

// The parser, the lookup by name and commandName all go by this table. A new command needs a row
// here and its name in COMMAND_LIST, which is kept by hand.
constexpr Subcommand SUBCOMMANDS[] = {
    {"info", Command::Info, "Say what AUD and WAV files hold, without converting them"},
    {"decode", Command::Decode, "Decode AUD files into WAV files (the bytes tolvane writes)"},
    {"encode", Command::Encode, "Encode WAV and other sound files into AUD files (as meristo)"},
    {"repair", Command::Repair,
     "Write anew a cut or damaged AUD file: the chunks it can keep, under their header"},
};

const char* const COMMAND_LIST = "info, decode, encode or repair";

// The match is exact, case included; nullptr means no such command.
const Subcommand* subcommandNamed(const std::string& name) {
    for (const Subcommand& s : SUBCOMMANDS)
        if (name == s.name) return &s;
    return nullptr;
}

// A command line audkit cannot run, said in its words; command: the one
// whose help to point to (empty: audkit's).
struct CommandLineError {
    std::string text;
    std::string command;
};

// A whole decimal number from least to most, for the option flag.
unsigned numberOption(const std::string& flag, const std::string& text, unsigned least,
                      unsigned most, const std::string& command) {
    unsigned long long value = 0;
    // Nine digits at most, so the value cannot overflow: 999999999 still fits an unsigned. Longer
    // text is refused even if it is only leading zeros, and so are signs, blanks and an empty
    // text.
    bool digits = !text.empty() && text.size() <= 9;
    for (const char c : text) {
        if (c < '0' || c > '9') digits = false;
        // Builds the value digit by digit, "64" giving 6 and then 64. After a wrong character it
        // stops growing, and the text is refused below whatever the value.
        if (digits) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits || value < least || value > most)
        throw CommandLineError{flag + " takes " + std::to_string(least) + " to " +
                                   std::to_string(most) + ", not '" + text + "'",
                               command};
    return static_cast<unsigned>(value);
}

// The short name of the option a message of CLI11 begins with ("--output:
// ..."), as the help shows it first.
std::string flagOf(const CLI::App& app, const std::string& message) {
    // Without a colon, find gives npos and the whole message is taken as the name; it then most
    // likely matches no option and comes back as it is.
    const std::string name = message.substr(0, message.find(':'));
    for (const CLI::Option* option : app.get_options()) {
        if (!option->check_name(name)) continue;
        const auto& shorts = option->get_snames();
        // CLI11 keeps short names without their dash, so it is put back: "--output" becomes "-o",
        // while "--rate", which has no short name, stays.
        return shorts.empty() ? name : "-" + shorts.front();
    }
    return name;
}

// Gives the type name set when the option was added, so a missing value reads as "-o needs PATH"
// or "-j needs N".
std::string valueOf(const CLI::App& app, const std::string& message) {
    const std::string name = message.substr(0, message.find(':'));
    for (const CLI::Option* option : app.get_options())
        if (option->check_name(name)) return option->get_type_name();
    return "a value";
}

// The words for the arguments no option or file took.
void refuseExtras(const CLI::App& app, const std::string& command) {
    // Holds the leftovers of this one parser, so the main one and the chosen subcommand are each
    // checked by their own call. Only the first leftover is named.
    std::vector<std::string> extras = app.remaining();
    // The -- that ends the options is kept among them.
    std::erase(extras, std::string("--"));
    if (extras.empty()) return;
    const std::string& first = extras.front();
    std::string text = "unknown option " + first;
    if (!command.empty()) text += " of " + command;
    std::error_code error;
    // The hint is added only when a file of that name exists: for a file "-a.wav" given to decode
    // it ends in "audkit decode -- -a.wav". A lone "-" is left out by the size test, and the error
    // code keeps exists from throwing.
    if (first.size() > 1 && std::filesystem::exists(toPath(first), error))
        text += " (a file whose name begins with - goes after --: audkit " +
                (command.empty() ? std::string("COMMAND") : command) + " -- " + first + ")";
    throw CommandLineError{text, command};
}

}  // namespace

const char* commandName(Command command) {
    for (const Subcommand& s : SUBCOMMANDS)
        if (s.command == command) return s.name;
    return "";
}

void printUsageError(const std::string& text, const std::string& command) {
    // The space goes with the command, giving 'audkit decode --help' or plain 'audkit --help'. The
    // temporary string lives until fprintf returns, so its c_str stays valid.
    std::fprintf(stderr, "audkit: %s\nTry 'audkit %s--help'.\n", text.c_str(),
                 command.empty() ? "" : (command + " ").c_str());
}

Parsed parseCommandLine(std::vector<std::string> arguments) {
    CLI::App app{
        "audkit: AUD sound files for today's command line: many files at once, names "
        "as given, pipes, no surprise overwrites.",
        "audkit"};
    // None is allowed here, so that --help and --version work alone and a missing command gets its
    // message below.
    app.require_subcommand(0, 1);
    app.allow_extras();
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", std::string("audkit ") + AUDKIT_VERSION + " (audformat " +
                                          aud::versionString() + ")");
    Options options;
    // An empty text means the option was not given. Every subcommand that has the option writes to
    // the same variable, which is fine as at most one subcommand runs.
    std::string jobs;
    std::string rate;
    std::string channel;
    // Three separate flags instead of one choice, so that giving two of them can be noticed after
    // the parse.
    bool infoDuration = false;
    bool infoRate = false;
    bool infoSamples = false;
    for (const Subcommand& s : SUBCOMMANDS) {
        CLI::App* sub = app.add_subcommand(s.name, s.description);
        sub->allow_extras();
        // Called without a name, this removes the flag the subcommand inherits from the main
        // parser, leaving --help-all to audkit itself.
        sub->set_help_all_flag();
        // Runs during the parse when this subcommand is given. The command is captured by value
        // because s changes with each turn of the loop.
        sub->callback([&options, command = s.command] { options.command = command; });
        switch (s.command) {
            case Command::Info:
                sub->add_option("FILE", options.files, "The files; - for standard input")
                    ->type_name("");
                break;
            case Command::Repair:
                sub->add_option("FILE", options.files, "The AUD files to repair")->type_name("");
                break;
            default:
                sub->add_option("FILE|DIR", options.files, "The files; - for standard input")
                    ->type_name("");
        }
        if (s.command == Command::Info) {
            sub->add_flag("--json", options.json, "One JSON object per file per line");
            sub->add_flag("-D", infoDuration,
                          "Print just the duration in seconds, one file a line");
            sub->add_flag("-r", infoRate, "Print just the sample rate, one file a line");
            sub->add_flag("-s", infoSamples, "Print just the samples (frames), one file a line");
            sub->add_flag("-T", options.totals,
                          "Then the totals of the files: with -D or -s, that figure's");
            // Leaving here is needed: for info -r is the sample rate, and adding the recursive -r
            // further down to the same subcommand would make CLI11 throw.
            continue;
        }
        sub->add_option("-o,--output", options.output,
                        s.command == Command::Repair
                            ? "Write to PATH (a file, or a directory) instead of in place"
                            : "Write to PATH: a file (one input), - for standard output, or a "
                              "directory (existing, or a name ending in /)")
            ->type_name("PATH");
        sub->add_flag("-f,--force", options.replace, "Replace an existing output");
        if (s.command == Command::Repair) {
            sub->add_flag("--dry-run", options.dryRun,
                          "Say what would be kept and dropped, and write nothing");
            // Repair gets none of the options below, so its skipExisting, recursive, jobs and
            // quiet keep their defaults.
            continue;
        }
        sub->add_flag("-n,--skip-existing", options.skipExisting,
                      "Count a file whose output exists as done, and leave it");
        sub->add_flag("-r,--recursive", options.recursive,
                      "Take every file under a directory given");
        if (s.command == Command::Encode) {
            sub->add_option("--rate", rate,
                            "Resample to HZ, 1 to 65535 (default: the input's rate)")
                ->type_name("HZ");
            sub->add_option("--channel", channel,
                            "What becomes mono: mix (the default, the mean of the channels), "
                            "left, right, or channel N from 1")
                ->type_name("WHICH");
            // Joined from the list encodeExtensions returns, so the help follows that list without
            // an edit here.
            std::string extensions;
            for (const std::string& extension : encodeExtensions())
                extensions += (extensions.empty() ? "" : " ") + extension;
            sub->footer(
                "Under -r, a directory stands for its files of these extensions, in "
                "any case: " +
                extensions);
        }
        sub->add_option("-j,--jobs", jobs,
                        "Convert N files at once, 1 to " + std::to_string(MAX_JOBS) +
                            " (default: the cores the process may use)")
            ->type_name("N");
        sub->add_flag("-q,--quiet", options.quiet, "Print failures only");
    }

    const Subcommand* chosen = nullptr;
    try {
        if (arguments.empty())
            throw CommandLineError{std::string("a command is needed: ") + COMMAND_LIST, ""};
        // rfind from position 0 tests just the first character. A first argument without a dash
        // must be a command, and checking it before the parse lets the message name it; with a
        // dash, chosen stays null.
        if (arguments.front().rfind('-', 0) != 0) {
            chosen = subcommandNamed(arguments.front());
            if (!chosen)
                throw CommandLineError{"unknown command '" + arguments.front() +
                                           "'; the commands are " + COMMAND_LIST,
                                       ""};
        }
        // CLI11 takes its vector from the back, so the arguments go in reversed. The look at
        // front() above has to come before this.
        std::reverse(arguments.begin(), arguments.end());
        try {
            // The help, version and mismatch exceptions all derive from ParseError, so its handler
            // must stay last or it would turn --help into a usage error.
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
        } catch (const CLI::ArgumentMismatch& error) {
            // The option is looked up in the chosen subcommand, as the main parser does not know
            // the options of its subcommands.
            const CLI::App& where = chosen ? *app.get_subcommand(chosen->name) : app;
            throw CommandLineError{flagOf(where, error.what()) + " needs " +
                                       valueOf(where, error.what()),
                                   chosen ? chosen->name : ""};
        } catch (const CLI::ParseError& error) {
            throw CommandLineError{error.what(), chosen ? chosen->name : ""};
        }
        refuseExtras(app, "");
        // Reached when the first argument began with a dash but was neither answered nor refused,
        // such as a lone "--".
        if (!chosen)
            throw CommandLineError{std::string("a command is needed: ") + COMMAND_LIST, ""};
        const CLI::App& sub = *app.get_subcommand(chosen->name);
        refuseExtras(sub, chosen->name);
        if (!jobs.empty()) options.jobs = numberOption("-j", jobs, 1, MAX_JOBS, chosen->name);
        if (options.replace && options.skipExisting)
            throw CommandLineError{"-f replaces an existing output, -n leaves it: give one",
                                   chosen->name};
        if (!rate.empty()) {
            // The range is checked before the resampler, so "--rate 0" is told its range even in a
            // build that cannot resample.
            options.shape.rate = numberOption("--rate", rate, 1, 0xFFFF, chosen->name);
            if (!haveResampler())
                throw CommandLineError{"--rate: this build cannot resample (it has no libsoxr)",
                                       chosen->name};
        }
        if (!channel.empty()) {
            const auto choice = channelChoiceOf(channel);
            if (!choice)
                throw CommandLineError{
                    "--channel takes mix, left, right or a channel number "
                    "from 1, not '" +
                        channel + "'",
                    chosen->name};
            options.shape.channel = *choice;
        }
        // The flags add as 0 or 1, so -D with -s makes 2 and is refused. From here on at most one
        // is set, and the order of the choice below does not matter.
        if (infoDuration + infoRate + infoSamples > 1)
            throw CommandLineError{"-D, -r and -s print one figure: give one of them", "info"};
        options.figure = infoDuration  ? InfoFigure::Duration
                         : infoRate    ? InfoFigure::Rate
                         : infoSamples ? InfoFigure::Samples
                                       : InfoFigure::None;
        if (options.json && (options.figure != InfoFigure::None || options.totals))
            throw CommandLineError{
                "--json gives every figure of each file: it takes no -D, -r, "
                "-s or -T",
                "info"};
        if (options.totals && infoRate)
            throw CommandLineError{"-T adds up durations and samples, not rates", "info"};
        // Checked here and last, since the FILE arguments are not marked as required to CLI11; a
        // wrong option is thus reported before a missing file.
        if (options.files.empty())
            throw CommandLineError{std::string(chosen->name) + " needs " +
                                       (chosen->command == Command::Info ||
                                                chosen->command == Command::Repair
                                            ? "a FILE"
                                            : "a FILE or DIR") +
                                       " (one or more)",
                                   chosen->name};
    } catch (const CommandLineError& error) {
        printUsageError(error.text, error.command);
        return {std::nullopt, 2};
    }
    return {options, 0};
}

}  // namespace audkit
