/*
 * Turns kiv-render's argument list into RenderOptions and builds the --help text, both driven by
 * the one table optionTable returns. parse walks the arguments, splits `--name=value`, finds each
 * name with findOption and takes the next argument as the value when the row has a valueName. It
 * refuses repeats and hands the text to apply, which converts and range-checks it by the row's
 * Kind and stores it through the row's member pointer. Once every argument is stored,
 * checkCombination refuses option sets that conflict or ask for nothing to be written. helpText
 * lays the same rows out in two columns and puts each row's NumberRange where its {range} marker
 * is.
 */
#include "CommandLine.h"

#include "AudioFileWriter.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
// Wraps a value in single quotes so error messages show exactly what was typed, even empty or
// space-filled text.
std::string inQuotes(const std::string& text)
{
    return "'" + text + "'";
}

/** The range of a numeric option. The ranges keep the render sane, not only the plug-in: a
    block above 65536 frames or a tail of hours is far more likely a typing slip than a
    wish. */
struct NumberRange
{
    // The bounds are inclusive: apply rejects only values below minimum or above maximum, so both
    // ends are accepted.
    double minimum;
    double maximum;
    const char* what; ///< "a tempo", for the message "'x' is not a tempo in 10..999 bpm"
    const char* unit; ///< after the range; empty for none

    // Gives the range as messages and help show it. tempoRange gives "10..999 bpm"; blockRange has
    // an empty unit, so it gives "1..65536" with no trailing space.
    std::string text() const
    {
        return plain(minimum) + ".." + plain(maximum) + (*unit != '\0' ? " " : "") + unit;
    }

    // Prints a bound without a fractional tail. std::to_string gives six decimals, so 65536
    // becomes "65536.000000", the trailing zeros are cut to give "65536." and the lone point is
    // dropped. 0 goes "0.000000" → "0." → "0", and 1.0e6 becomes "1000000".
    static std::string plain(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
};

// Each constant pairs its bounds with the words of "'x' is not <what> in <range>"; for --block the
// message reads "is not a whole number in 1..65536".
constexpr NumberRange blockRange{1, 65536, "a whole number", ""};
constexpr NumberRange rateRange{8000, 384000, "a sample rate", "Hz"};
constexpr NumberRange tempoRange{10, 999, "a tempo", "bpm"};
constexpr NumberRange startRange{0, 1.0e6, "a song position", "quarter notes"};
constexpr NumberRange tailRange{0, 600, "a length", "seconds"};

/** How an option's value reaches RenderOptions. */
enum class Kind
{
    help,   ///< -h, --help
    flag,   ///< a switch without a value
    text,   ///< a non-empty text
    whole,  ///< an int inside `range`
    number, ///< a double inside `range`
    bits,   ///< one of the output sample formats
    param   ///< NAME=VALUE, repeatable
};

/**
    One row per option. `help` is the description for --help: "\n" starts a new line in the
    description column, "{range}" stands for the option's range.
*/
struct Option
{
    const char* name;
    const char* alias;     ///< a short form, or empty
    const char* valueName; ///< as shown in --help; empty for switches
    Kind kind;
    const char* help;
    // Only whole and number rows set range, and apply reads it for those kinds without a null
    // check, so such a row must always have one.
    const NumberRange* range = nullptr;
    // At most one of these member pointers is set, matching kind: flag rows use flag, text rows
    // text, whole rows whole, number rows number. Help, bits and param rows set none, because
    // apply writes showHelp, bits and params directly.
    bool RenderOptions::*flag = nullptr;
    std::string RenderOptions::*text = nullptr;
    int RenderOptions::*whole = nullptr;
    double RenderOptions::*number = nullptr;
};

// Built once, on the first call, and shared by parse, findOption and helpText; the row order is
// the order of --help. Rows fill Option's fields by position: range first, then the flag, text,
// whole and number pointers. A number row therefore needs three nullptrs before its double member.
const std::vector<Option>& optionTable()
{
    static const std::vector<Option> table = {
        {"--output", "-o", "FILE", Kind::text,
         "write the rendered audio to FILE: .wav, .flac or .aiff; with\nseveral inputs, the "
         "folder to write each under its own name",
         nullptr, nullptr, &RenderOptions::outputPath},
        {"--bits", "", "16|24|32", Kind::bits,
         "sample format of the output: 16 or 24-bit integer, or 32-bit\nfloat (WAV only; the "
         "default for WAV, 24 for FLAC and AIFF)"},
        {"--plugin", "", "PATH", Kind::text,
         "the plug-in's .so (default: $KIV_PLUGIN, else the one built\nnext to this tool)", nullptr,
         nullptr, &RenderOptions::pluginPath},
        {"--program", "", "N|NAME", Kind::text,
         "program by number (0-based) or name: exact match first, then\nwithout regard to case "
         "(runs of spaces count as one)",
         nullptr, nullptr, &RenderOptions::program},
        {"--param", "", "NAME=VALUE", Kind::param,
         "set a parameter by its host name or the editor's caption,\nwithout regard to case, "
         "to 0..1 or a value in its unit or list:\ncutoff=800Hz volume=-6dB drive=3dB "
         "\"lfo depth=-50%\"\n\"env speed=50ms\" lfowidth=90deg lforate=2Hz "
         "filtertype=bandpass\nlfowaveform=s&h lfosync=1/8T miditrigger=on; may be "
         "repeated;\napplied after the state and the program, in the order given"},
        {"--state-in", "", "FILE", Kind::text,
         "load the plug-in's state chunk (raw bytes) before the program", nullptr, nullptr,
         &RenderOptions::stateInPath},
        {"--state-out", "", "FILE", Kind::text,
         "save the plug-in's state chunk at the end of the render", nullptr, nullptr,
         &RenderOptions::stateOutPath},
        {"--midi", "", "FILE.mid", Kind::text,
         "send the notes and controllers of a Standard MIDI File. Event\ntimes are taken in "
         "beats (ticks / ticks per quarter note) and\nplayed at --tempo from the start of the "
         "render, so they stay in\nstep with the host transport; the file's own tempo events "
         "are\nignored. Files with SMPTE time use their times in seconds.",
         nullptr, nullptr, &RenderOptions::midiPath},
        {"--block", "", "N", Kind::whole, "frames per process call (default 512, {range})",
         &blockRange, nullptr, nullptr, &RenderOptions::blockSize},
        {"--rate", "", "HZ", Kind::number,
         "sample rate of the built-in demo (default 44100, {range})", &rateRange, nullptr, nullptr,
         nullptr, &RenderOptions::demoRate},
        {"--tempo", "", "BPM", Kind::number, "host tempo (default 120, {range})", &tempoRange,
         nullptr, nullptr, nullptr, &RenderOptions::tempo},
        {"--start-ppq", "", "Q", Kind::number,
         "song position of the first frame, in quarter notes (default 0,\n{range})", &startRange,
         nullptr, nullptr, nullptr, &RenderOptions::startPpq},
        {"--tail", "", "SECONDS", Kind::number,
         "extra silence rendered after the input (default 0, {range})", &tailRange, nullptr,
         nullptr, nullptr, &RenderOptions::tailSeconds},
        {"--plot", "", "FILE.png", Kind::text,
         "draw input and output spectrograms and the program's magnitude\nresponse (LFO and "
         "envelope intensity at 0.5, no modulation)",
         nullptr, nullptr, &RenderOptions::plotPath},
        {"--plot-overview", "", "FILE.png", Kind::text,
         "render the input through every program and draw all outputs\nand magnitude responses "
         "in one figure",
         nullptr, nullptr, &RenderOptions::overviewPath},
        {"--list-programs", "", "", Kind::flag, "print the plug-in's programs (number, tab, name)",
         nullptr, &RenderOptions::listPrograms},
        {"--list-params", "", "", Kind::flag,
         "print the parameters of the chosen program (index, name, value\n0..1, the host's "
         "text, the value in its unit), tab-separated",
         nullptr, &RenderOptions::listParams},
        {"--version", "", "", Kind::flag, "print the version", nullptr,
         &RenderOptions::showVersion},
        {"--help", "-h", "", Kind::help, "show this text"},
    };
    return table;
}

// Linear search over the table. The alias is compared only when it is non-empty, so an empty
// argument can never match an option that has no alias. The null result lets parse decide between
// an input path and an unknown-option error.
const Option* findOption(const std::string& arg)
{
    for (const Option& option : optionTable())
        if (arg == option.name || (*option.alias != '\0' && arg == option.alias))
            return &option;

    return nullptr;
}

// Replaces the first {range} with the range text; a row without a range, or a text without the
// marker, comes back unchanged. For --block the help reads "frames per process call (default 512,
// 1..65536)".
std::string withRange(std::string text, const NumberRange* range)
{
    const std::string key = "{range}";

    if (range != nullptr)
        if (const auto at = text.find(key); at != std::string::npos)
            text.replace(at, key.size(), range->text());

    return text;
}

/** Stores one option's value; the value is there for every kind but the switches. */
Outcome apply(const Option& option, const std::string& value, RenderOptions& options)
{
    // Messages always name the long form, even when the alias was typed.
    const std::string name = option.name;

    switch (option.kind)
    {
    case Kind::help:
        options.showHelp = true;
        return Outcome::done();

    case Kind::flag:
        options.*option.flag = true;
        return Outcome::done();

    case Kind::text:
        // An empty value, as in --output= or --output "", is refused here, so an empty text member
        // keeps meaning "not given".
        if (value.empty())
            return Outcome::badUsage(name + " needs a non-empty value");

        options.*option.text = value;
        return Outcome::done();

    case Kind::whole:
    {
        int parsed = 0;

        // parseInt first refuses trailing characters and values outside int. The int is then
        // compared with the double bounds, so --block 0 fails with "'0' is not a whole number in
        // 1..65536".
        if (!CommandLine::parseInt(value, parsed) || parsed < option.range->minimum ||
            parsed > option.range->maximum)
            return Outcome::badUsage(name + ": " + inQuotes(value) + " is not " +
                                     option.range->what + " in " + option.range->text());

        options.*option.whole = parsed;
        return Outcome::done();
    }

    case Kind::number:
    {
        double parsed = 0.0;

        if (!CommandLine::parseDouble(value, parsed) || parsed < option.range->minimum ||
            parsed > option.range->maximum)
            return Outcome::badUsage(name + ": " + inQuotes(value) + " is not " +
                                     option.range->what + " in " + option.range->text());

        options.*option.number = parsed;

        // Records that --rate was typed, so checkCombination can refuse it alongside an input file
        // even when its value is the default.
        if (option.number == &RenderOptions::demoRate)
            options.rateGiven = true;

        return Outcome::done();
    }

    case Kind::bits:
        // Parses straight into options.bits. When the value is not 16, 24 or 32, the usage failure
        // stops parsing, so whatever was written is never used.
        if (!CommandLine::parseInt(value, options.bits) ||
            (options.bits != 16 && options.bits != 24 && options.bits != 32))
            return Outcome::badUsage("--bits: " + inQuotes(value) + " is not 16, 24 or 32");

        return Outcome::done();

    case Kind::param:
    {
        // Splits at the first '=', so the value may contain '=' itself: "a=b=c" gives name "a" and
        // value "b=c". An empty name ("=5") or an empty value ("cutoff=") is refused. Each pair is
        // appended, so repeated --param options keep the order given.
        const auto equals = value.find('=');

        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
            return Outcome::badUsage("--param: " + inQuotes(value) + " is not NAME=VALUE");

        options.params.push_back({value.substr(0, equals), value.substr(equals + 1)});
        return Outcome::done();
    }
    }

    return Outcome::done();
}

/** What the options ask for together, once each is fine on its own. */
Outcome checkCombination(const RenderOptions& options)
{
    // Help, version and listing requests skip every combination check, so they can be given
    // together with any other options.
    if (options.showHelp || options.showVersion || options.listPrograms || options.listParams)
        return Outcome::done();

    // With several inputs, -o names a folder. This branch returns before the extension check
    // below, which would refuse a folder name.
    if (options.inputPaths.size() > 1)
    {
        if (options.outputPath.empty() || !options.stateOutPath.empty() ||
            !options.plotPath.empty() || !options.overviewPath.empty())
            return Outcome::badUsage("several inputs are rendered into the folder that -o "
                                     "names; --plot, --plot-overview and --state-out take one "
                                     "input");

        return Outcome::done();
    }

    if (!options.outputPath.empty())
    {
        AudioFileWriter::Format format = AudioFileWriter::Format::wav;

        if (!AudioFileWriter::formatFor(options.outputPath, format))
            return Outcome::badUsage("--output: " + inQuotes(options.outputPath) +
                                     " has no extension of a format written here (.wav, "
                                     ".flac, .aiff)");

        // A bits value of 0 skips checkBits. Any other value must suit the format the extension
        // chose.
        if (const std::string why = AudioFileWriter::checkBits(format, options.bits);
            options.bits != 0 && !why.empty())
            return Outcome::badUsage("--bits " + std::to_string(options.bits) + ": " + why);
    }

    // inputPath is set only when an input was given, so --rate is accepted with the built-in demo
    // alone.
    if (options.rateGiven && !options.inputPath.empty())
        return Outcome::badUsage(
            "--rate applies to the built-in demo only; an input file plays at its own rate");

    // The overview renders every program itself and counts as the output, so it returns before the
    // nothing-to-write test.
    if (!options.overviewPath.empty())
    {
        if (!options.program.empty() || !options.outputPath.empty() ||
            !options.stateOutPath.empty() || !options.plotPath.empty())
            return Outcome::badUsage("--plot-overview renders every program; it does not combine "
                                     "with --program, --output, --state-out or --plot");

        return Outcome::done();
    }

    // Reached only with at most one input and no overview; at least one of -o, --plot or
    // --state-out must name a file.
    if (options.outputPath.empty() && options.plotPath.empty() && options.stateOutPath.empty())
        return Outcome::badUsage("nothing to write: give -o FILE.wav, --plot FILE.png, "
                                 "--plot-overview FILE.png or --state-out FILE (see --help)");

    return Outcome::done();
}
} // namespace

bool CommandLine::parseDouble(const std::string& text, double& value)
{
    // strtod would skip leading blanks and stop at trailing text, so " 2" is refused here and
    // "12abc" fails the end-pointer test. ERANGE refuses values beyond a double's range, and
    // isfinite refuses "inf" and "nan", which strtod accepts.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;

    // errno is cleared first because strtod sets it only on error; an ERANGE left over from an
    // earlier call would otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);

    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;

    value = parsed;
    return true;
}

bool CommandLine::parseInt(const std::string& text, int& value)
{
    // Same rules as parseDouble, in base 10: "256" passes, while "256.0", "0x100", " 256" and ""
    // fail. Where long is wider than int, the INT_MIN/INT_MAX test refuses text such as
    // "3000000000", which parses as a long.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;

    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);

    if (end != text.c_str() + text.size() || errno == ERANGE || parsed < INT_MIN ||
        parsed > INT_MAX)
        return false;

    value = static_cast<int>(parsed);
    return true;
}

Outcome CommandLine::parse(const std::vector<std::string>& args, RenderOptions& options)
{
    // Starts from a default RenderOptions so nothing from an earlier call survives. seen holds the
    // long names of value-taking options already given.
    options = RenderOptions{};
    std::set<std::string> seen;

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;

        // Only long options split at '='. "-o=x" is looked up whole and fails as unknown, and the
        // size test keeps a bare "--" out of this branch.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
        {
            if (const auto equals = arg.find('='); equals != std::string::npos)
            {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                hasValue = true;
            }
        }

        const Option* option = findOption(arg);

        if (option == nullptr)
        {
            // Anything that is not an option and does not start with '-' is an input path, a lone
            // "-" included. inputPath always mirrors the first one.
            if (arg.size() > 1 && arg[0] == '-')
                return Outcome::badUsage("unknown option " + inQuotes(arg) + " (see --help)");

            options.inputPaths.push_back(arg);
            options.inputPath = options.inputPaths.front();
            continue;
        }

        const bool takesValue = *option->valueName != '\0';

        // --help=anything is tolerated; other switches given a value, such as --version=1, are
        // refused.
        if (!takesValue && hasValue && option->kind != Kind::help)
            return Outcome::badUsage(arg + " takes no value");

        // The value is the next argument whatever it looks like, so --output -h takes "-h" as the
        // file name.
        if (takesValue && !hasValue)
        {
            if (i + 1 >= args.size())
                return Outcome::badUsage(arg + " needs a value");

            value = args[++i];
        }

        // Keyed by the long name, so "-o a -o b" and "--output a -o b" both count as repeats.
        // Switches and --param may be repeated.
        if (takesValue && option->kind != Kind::param && !seen.insert(option->name).second)
            return Outcome::badUsage(std::string(option->name) + " given more than once");

        // The first failing option stops parsing, and the options after it are not stored.
        if (Outcome applied = apply(*option, value, options); !applied)
            return applied;
    }

    // Combination rules run only after every argument is stored, because a conflict depends on the
    // whole set.
    return checkCombination(options);
}

std::string CommandLine::helpText(const std::string& defaultPlugin)
{
    std::string text = R"(Usage: kiv-render [INPUT...] [options]

Runs an audio file through the KIV-Filter VST 2.4 plug-in and writes the result.
Without INPUT it renders a built-in demo: four bars of a synthesised loop (saw bass,
kick, snare, hi-hats) at the chosen tempo, with the host transport playing from
--start-ppq.

Input:  WAV, AIFF or FLAC, mono or stereo. A mono file runs the plug-in with one input
        and one output channel; other channel counts are refused.
        Several inputs are rendered one after the other into the folder -o names.
Output: WAV, FLAC or AIFF (by the file name's extension) at the input's sample rate.
        After each render one line gives its peak and RMS level in dBFS.

Options:
)";
    // Heads of up to 24 characters are padded out to this column; longer heads get a line of their
    // own, and the description starts indented on the next line. "  -o, --output FILE" has 19
    // characters and gets 6 spaces; "  --plot-overview FILE.png" has 26 and breaks.
    constexpr std::size_t descriptionColumn = 25;

    for (const Option& option : optionTable())
    {
        std::string head = "  ";

        if (*option.alias != '\0')
            head += std::string(option.alias) + ", ";

        head += option.name;

        if (*option.valueName != '\0')
            head += std::string(" ") + option.valueName;

        const std::string indent(descriptionColumn, ' ');
        const std::string description = withRange(option.help, option.range);

        if (head.size() + 1 > descriptionColumn)
            text += head + "\n" + indent;
        else
            text += head + std::string(descriptionColumn - head.size(), ' ');

        // Each "\n" in a description continues at the description column, so the help wraps where
        // the table's texts say.
        for (const char c : description)
            text += (c == '\n') ? "\n" + indent : std::string(1, c);

        text += "\n";
    }

    text += R"(
Exit status: 0 success, 1 a file, plug-in or render failure, 2 a bad command line
(unknown option, bad number, unknown program or parameter name). Files are written
under a temporary name next to the target and renamed when complete.
)";
    text += "\nDefault plug-in: " +
            (defaultPlugin.empty() ? std::string("(none built)") : defaultPlugin) + "\n";
    return text;
}
