/*
 * Runs the kiv-render command line. run parses the options, answers help and version, chooses the
 * plug-in file, and then either lists programs and parameters, renders a batch, or renders one
 * input. A single render checks that its outputs are distinct and loads a RenderSession. It then
 * draws the overview figure or goes through runRender, which opens every output first, renders,
 * writes audio, state and plot into temporary streams and commits them only at the end. Failures
 * come back as Outcome values, which run turns into a message on err and an exit status.
 */
#include "RenderCommand.h"

#include "AudioFileWriter.h"
#include "CommandLine.h"
#include "OverviewRender.h"
#include "ParameterUnits.h"
#include "ProgramFigure.h"
#include "ProgressBar.h"
#include "RenderSession.h"
#include "ResponseMeter.h"
#include "SafeOutputFile.h"
#include "Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>

namespace
{
constexpr const char* prefix = "kiv-render: ";

/** Encodes the image into the file's temporary stream; the caller commits. */
Outcome encodePng(const juce::Image& image, SafeOutputFile& file)
{
    juce::PNGImageFormat png;

    // Only the temporary stream is written, and nothing is committed here, so a failure leaves the
    // target path as it was.
    if (!png.writeImageToStream(image, file.stream()))
        return Outcome::failure("cannot write '" + file.targetPath() + "': PNG encoding failed");

    return Outcome::done();
}

/** Opens `file` for `path` unless the path is empty. */
Outcome openUnlessEmpty(SafeOutputFile& file, const std::string& path)
{
    std::string error;

    // An empty path means the output was not asked for. The file stays closed, and the later
    // isOpen checks skip it.
    if (!path.empty() && !file.open(path, error))
        return Outcome::failure(error);

    return Outcome::done();
}

Outcome commit(SafeOutputFile& file)
{
    std::string error;
    return file.commit(error) ? Outcome::done() : Outcome::failure(error);
}

int countNonFinite(const AudioClip& clip)
{
    int count = 0;

    // This counts NaN and infinite samples across all channels.
    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (!std::isfinite(v))
                ++count;

    return count;
}

/** Whether two existing paths lead to one file (through links, or the same file twice). */
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Both paths must exist, otherwise the result is false. This catches symbolic and hard links
    // to one file, which have equal device and inode numbers, while the caller's string comparison
    // catches plain equal paths.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/** Peak and RMS over all channels in dBFS, and how many samples lie beyond full scale. */
std::string levelSummary(const AudioClip& clip)
{
    double sumOfSquares = 0.0;
    std::size_t count = 0;
    std::size_t clipped = 0;
    float peak = 0.0f;

    // Non-finite samples are left out of the peak, the RMS and the clip count, so a single NaN
    // cannot turn every figure into NaN.
    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (std::isfinite(v))
            {
                sumOfSquares += static_cast<double>(v) * v;
                peak = std::max(peak, std::abs(v));
                clipped += std::abs(v) > 1.0f ? 1 : 0;
                ++count;
            }

    // A peak of 0.5 gives 20 × log10(0.5) = -6.0 dBFS. A level of zero prints -inf instead of
    // taking the log of zero.
    const auto db = [](double level)
    { return level > 0.0 ? juce::String(20.0 * std::log10(level), 1).toStdString() : "-inf"; };
    // The RMS is taken over every finite sample of all channels together, and is zero when there
    // are none.
    const double rms = count > 0 ? std::sqrt(sumOfSquares / static_cast<double>(count)) : 0.0;

    return "level: peak " + db(peak) + " dBFS, RMS " + db(rms) + " dBFS, " +
           (clipped == 0 ? std::string("nothing above full scale")
                         : std::to_string(clipped) + " samples above full scale (clipped in an "
                                                     "integer file)");
}

float peakOf(const AudioClip& clip)
{
    // This is the largest finite magnitude over all channels, or 0 for an empty clip.
    float peak = 0.0f;

    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (std::isfinite(v))
                peak = std::max(peak, std::abs(v));

    return peak;
}

std::string programTitle(PluginInstance& instance)
{
    // The program name is set between curly quotation marks.
    return "program " + std::to_string(instance.currentProgram()) + " \u201c" +
           instance.currentProgramName() + "\u201d";
}

/** The plug-in to load: --plugin, else $KIV_PLUGIN, else the one built next to this tool
    while it exists, else the first KIV-Filter.so in the folders that VST2 hosts scan
    ($VST_PATH, ~/.vst, /usr/local/lib/vst, /usr/lib/vst), where an installed plug-in is. */
std::string pluginPathFor(const RenderOptions& options, const std::string& defaultPlugin)
{
    // An empty --plugin or an empty KIV_PLUGIN counts as unset, so the search goes on to the next
    // source.
    if (!options.pluginPath.empty())
        return options.pluginPath;

    const char* fromEnvironment = std::getenv("KIV_PLUGIN");

    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;

    if (!defaultPlugin.empty() && juce::File(defaultPlugin).existsAsFile())
        return defaultPlugin;

    juce::StringArray folders;

    // VST_PATH is split at colons, and its folders are searched before the three fixed ones; empty
    // tokens are skipped in the loop.
    if (const char* vstPath = std::getenv("VST_PATH"); vstPath != nullptr)
        folders.addTokens(vstPath, ":", "");

    folders.add("~/.vst");
    folders.add("/usr/local/lib/vst");
    folders.add("/usr/lib/vst");

    for (const juce::String& folder : folders)
    {
        if (folder.isEmpty())
            continue;

        // A path starting with ~ or an absolute path is used as given, with juce::File resolving ~
        // to the home folder. A relative VST_PATH entry is taken from the current directory.
        const juce::File place =
            (folder.startsWith("~") || juce::File::isAbsolutePath(folder))
                ? juce::File(folder)
                : juce::File::getCurrentWorkingDirectory().getChildFile(folder);
        const juce::File candidate = place.getChildFile("KIV-Filter.so");

        if (candidate.existsAsFile())
            return candidate.getFullPathName().toStdString();
    }

    // When nothing is found, the default is returned even though it does not exist, so the load
    // fails with the loader's message. An empty default instead leads to the "no plug-in found"
    // usage error in run.
    return defaultPlugin;
}
} // namespace

int RenderCommand::run(const std::vector<std::string>& args, const std::string& defaultPlugin,
                       std::ostream& out, std::ostream& err)
{
    // A message is printed only for a failure; success and failure alike map to the Outcome's exit
    // status.
    const auto finish = [&err](const Outcome& outcome)
    {
        if (!outcome)
            err << prefix << outcome.message() << "\n";

        return outcome.exitStatus();
    };

    RenderOptions options;

    if (Outcome parsed = CommandLine::parse(args, options); !parsed)
        return finish(parsed);

    if (options.showHelp)
    {
        out << CommandLine::helpText(defaultPlugin);
        return Outcome::exitSuccess;
    }

    if (options.showVersion)
    {
        out << "kiv-render " << KIV_VERSION << "\n";
        return Outcome::exitSuccess;
    }

    const std::string pluginPath = pluginPathFor(options, defaultPlugin);

    if (pluginPath.empty())
        return finish(Outcome::badUsage("no plug-in found: use --plugin PATH, set KIV_PLUGIN or "
                                        "install KIV-Filter.so into ~/.vst"));

    // Listing takes precedence over rendering: with --list-programs or --list-params, the inputs
    // and outputs are ignored.
    if (options.listPrograms || options.listParams)
        return finish(runLists(options, pluginPath, out));

    // More than one input switches to batch mode, where -o names a folder rather than a file.
    if (options.inputPaths.size() > 1)
        return finish(runBatch(options, pluginPath, out, err));

    return finish(runOne(options, pluginPath, out, err));
}

Outcome RenderCommand::runOne(const RenderOptions& options, const std::string& pluginPath,
                              std::ostream& out, std::ostream& err)
{
    if (Outcome distinct = checkOutputsDistinct(options); !distinct)
        return distinct;

    RenderSession session;

    if (Outcome loaded = session.load(options, pluginPath); !loaded)
        return loaded;

    // An overview request replaces the normal render, so the audio, state and plot outputs are not
    // written in that case.
    if (!options.overviewPath.empty())
        return runOverview(session, out);

    return runRender(session, out, err);
}

Outcome RenderCommand::runBatch(const RenderOptions& options, const std::string& pluginPath,
                                std::ostream& out, std::ostream& err)
{
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    // A relative -o is resolved against the current directory.
    const juce::File folder = cwd.getChildFile(options.outputPath);

    if (!folder.isDirectory())
        return Outcome::failure("cannot write into '" + options.outputPath +
                                "': with several inputs -o names an existing folder");

    // Every input and name is checked before the first render, so that a bad one stops the
    // run before anything is written.
    std::vector<RenderOptions> renders;
    std::set<std::string> targets;

    for (const std::string& input : options.inputPaths)
    {
        if (!cwd.getChildFile(input).existsAsFile())
            return Outcome::failure("cannot read '" + input + "': no such file");

        // Each render gets a copy of the options with one input, and its output is the input's
        // file name inside the folder. For example, a/take.wav with -o out gives out/take.wav, and
        // that extension picks the format.
        RenderOptions one = options;
        one.inputPaths = {input};
        one.inputPath = input;
        one.outputPath = folder.getChildFile(cwd.getChildFile(input).getFileName())
                             .getFullPathName()
                             .toStdString();
        AudioFileWriter::Format format = AudioFileWriter::Format::wav;

        if (!AudioFileWriter::formatFor(one.outputPath, format))
            return Outcome::badUsage("'" + input +
                                     "' has no extension of a format written here "
                                     "(.wav, .flac, .aiff)");

        // --bits is checked only when given, since 0 stands for the format's default depth.
        if (const std::string why = AudioFileWriter::checkBits(format, one.bits);
            one.bits != 0 && !why.empty())
            return Outcome::badUsage("--bits " + std::to_string(one.bits) + " for '" + input +
                                     "': " + why);

        // Inputs from different folders with the same file name would share one target, and the
        // set refuses the second.
        if (!targets.insert(one.outputPath).second)
            return Outcome::badUsage("two inputs have the same file name '" + input + "'");

        if (Outcome distinct = checkOutputsDistinct(one); !distinct)
            return distinct;

        renders.push_back(one);
    }

    // Renders run in input order and stop at the first failure; files committed by earlier renders
    // stay where they are.
    for (const RenderOptions& one : renders)
        if (Outcome rendered = runOne(one, pluginPath, out, err); !rendered)
            return rendered;

    return Outcome::done();
}

Outcome RenderCommand::runLists(const RenderOptions& options, const std::string& pluginPath,
                                std::ostream& out)
{
    Outcome outcome = Outcome::done();
    std::unique_ptr<PluginInstance> instance = PluginInstance::load(pluginPath, outcome);

    if (instance == nullptr)
        return outcome;

    const auto programs = instance->programNames();

    for (std::size_t i = 0; options.listPrograms && i < programs.size(); ++i)
        out << i << "\t" << programs[i] << "\n";

    if (!options.listParams)
        return Outcome::done();

    // Listing parameters needs a configured instance. It uses 44100 Hz stereo, so cutoff readings
    // are those for that rate.
    if (outcome = instance->configure(44100.0, options.blockSize, 2); !outcome)
        return outcome;

    // The requested program and settings are applied first, so the listing shows the values they
    // produce.
    if (!options.program.empty())
        if (outcome = instance->selectProgram(options.program); !outcome)
            return outcome;

    for (const ParamSetting& setting : options.params)
        if (outcome = instance->applySetting(setting); !outcome)
            return outcome;

    const auto params = instance->parameterNames();
    const CutoffMap& cutoffMap = instance->cutoffMap();

    for (std::size_t i = 0; i < params.size(); ++i)
    {
        // Nameless parameters are skipped, but i still counts them, so the printed numbers stay
        // the plug-in's own indices.
        if (params[i].empty())
            continue;

        const int index = static_cast<int>(i);
        const float value = instance->host().getParameter(index);
        // The columns are the index, the name, the raw value to four decimals, the plug-in's
        // display text and the ParameterUnits reading.
        out << i << "\t" << params[i] << "\t" << juce::String(value, 4) << "\t"
            << instance->host().parameterDisplay(index) << "\t"
            << ParameterUnits::reading(params[i], value, cutoffMap) << "\n";
    }

    return Outcome::done();
}

Outcome RenderCommand::checkOutputsDistinct(const RenderOptions& options)
{
    std::map<std::string, std::string> targets;

    const auto fullPath = [](const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory()
            .getChildFile(path)
            .getFullPathName()
            .toStdString();
    };

    // The audio and state outputs are compared with every input, by full path and by device and
    // inode. The plot and overview outputs are not compared with inputs.
    for (const std::string& input : options.inputPaths)
        for (const std::string& output : {options.outputPath, options.stateOutPath})
            if (!output.empty() && (fullPath(output) == fullPath(input) ||
                                    sameFile(fullPath(output), fullPath(input))))
                return Outcome::badUsage("the output '" + output +
                                         "' is the input file; choose another name");

    // Each named output is recorded by full path with its option name, so a second option landing
    // on the same path is reported with both option names. Only path strings are compared here.
    for (const auto& [path, option] : std::vector<std::pair<std::string, std::string>>{
             {options.outputPath, "--output"},
             {options.stateOutPath, "--state-out"},
             {options.plotPath, "--plot"},
             {options.overviewPath, "--plot-overview"}})
    {
        if (path.empty())
            continue;

        const std::string full = juce::File::getCurrentWorkingDirectory()
                                     .getChildFile(path)
                                     .getFullPathName()
                                     .toStdString();

        if (targets.count(full) != 0)
            return Outcome::badUsage(option + " and " + targets[full] + " name the same file '" +
                                     path + "'");

        targets[full] = option;
    }

    return Outcome::done();
}

Outcome RenderCommand::runOverview(const RenderSession& session, std::ostream& out)
{
    // Opened before the work starts, so that an unwritable place is found at once.
    SafeOutputFile overviewFile;
    Outcome outcome = openUnlessEmpty(overviewFile, session.options.overviewPath);
    juce::Image figure;

    // Each step runs only if the one before it succeeded, chained through assignments in the
    // condition, so outcome keeps the first failure and nothing is committed after it.
    if (outcome && (outcome = OverviewRender::render(session, figure)) &&
        (outcome = encodePng(figure, overviewFile)) && (outcome = commit(overviewFile)))
        out << prefix << "wrote " << session.options.overviewPath << "\n";

    return outcome;
}

Outcome RenderCommand::runRender(const RenderSession& session, std::ostream& out, std::ostream& err)
{
    const RenderOptions& options = session.options;

    // The outputs are opened before the work starts, so that an unwritable place is found at
    // once, and committed only when everything has succeeded.
    SafeOutputFile audioFile;
    SafeOutputFile stateFile;
    SafeOutputFile plotFile;
    Outcome outcome = Outcome::done();

    // The short-circuit stops at the first output that cannot be opened, and outcome holds its
    // error.
    if (!(outcome = openUnlessEmpty(audioFile, options.outputPath)) ||
        !(outcome = openUnlessEmpty(stateFile, options.stateOutPath)) ||
        !(outcome = openUnlessEmpty(plotFile, options.plotPath)))
        return outcome;

    const double rate = session.input.sampleRate;
    const int numChannels = session.input.numChannels();
    std::unique_ptr<PluginInstance> instance;

    // The instance is prepared for the input's channel count, so mono input runs the plug-in in
    // the mono layout.
    if (outcome = session.prepareInstance(numChannels, options.program, instance); !outcome)
        return outcome;

    // The title is read now, while this instance exists, because the plot step below releases it.
    const std::string title = programTitle(*instance);
    ProgressBar progress("kiv-render: rendering");
    const AudioClip rendered =
        instance->render(session.input, session.tailFrames(), session.midi.get(),
                         [&](std::size_t done, std::size_t total) {
                             progress.update(static_cast<double>(done), static_cast<double>(total));
                         });
    // The bar is cleared before any warning goes to err, so the warnings do not land on the bar's
    // line.
    progress.finish();

    if (session.midi != nullptr)
    {
        // Events from the rendered length onward were never inside a block's range, so they were
        // not queued.
        const std::size_t late =
            session.midi->countFrom(static_cast<std::int64_t>(rendered.numFrames()));

        if (late > 0)
            err << prefix << "warning: " << late
                << " MIDI events lie after the end of the render and were not sent\n";
    }

    if (const int bad = countNonFinite(rendered); bad > 0)
        err << prefix << "warning: the plug-in produced " << bad << " non-finite samples\n";

    AudioFileWriter::Format format = AudioFileWriter::Format::wav;
    AudioFileWriter::formatFor(options.outputPath, format);
    // A --bits of 0 means the format's default depth; 32 is reported as float in the summary
    // below.
    const int bits = options.bits != 0 ? options.bits : AudioFileWriter::defaultBits(format);

    if (audioFile.isOpen())
    {
        std::string error;

        // Only a 32-bit file keeps samples above full scale, so every other depth gets this
        // warning: a peak of 1.5 shows as 3.5 dB FS.
        if (bits != 32 && peakOf(rendered) > 1.0f)
            err << prefix << "warning: the output peaks at "
                << juce::String(20.0 * std::log10(peakOf(rendered)), 1) << " dB FS and is "
                << "clipped in the " << bits << "-bit file (a 32-bit WAV keeps it)\n";

        if (!AudioFileWriter::write(rendered, format, bits, audioFile.stream(), error))
            return Outcome::failure("cannot write '" + options.outputPath + "': " + error);
    }

    std::size_t stateBytes = 0;

    if (stateFile.isOpen())
    {
        const std::vector<std::uint8_t> chunk = instance->getState();
        stateBytes = chunk.size();

        // An empty chunk is a failure, so no state file is committed.
        if (chunk.empty())
            return Outcome::failure("the plug-in gave no state chunk");

        if (!stateFile.stream().write(chunk.data(), chunk.size()))
            return Outcome::failure("cannot write '" + options.stateOutPath + "'");
    }

    if (plotFile.isOpen())
    {
        const std::string effectName = instance->host().effectName();
        // The effect name is read first because the render instance is released here. A fresh
        // stereo instance, prepared with the same program, is then used to measure the response.
        instance.reset();

        std::unique_ptr<PluginInstance> meter;

        if (outcome = session.prepareInstance(2, options.program, meter); !outcome)
            return outcome;

        const MagnitudeResponse response = ResponseMeter::measure(*meter, rate);
        // Long files take a while here: both spectrograms report to one bar.
        ProgressBar plotting("kiv-render: plotting");
        // half(0) maps the first spectrogram onto the first half of the bar and half(1) onto the
        // second: with total 200, done 50 of the second shows 250 of 400.
        const auto half = [&](int offset)
        {
            return [&plotting, offset](int done, int total)
            { plotting.update(static_cast<double>(offset * total + done), 2.0 * total); };
        };
        const Spectrogram before = Spectrogram::compute(session.input, -120.0f, half(0));
        const Spectrogram after = Spectrogram::compute(rendered, -120.0f, half(1));
        plotting.finish();
        const juce::Image figure = ProgramFigure::draw(
            effectName + " \u2014 " + title, session.settingsText(), before, after, response);

        if (outcome = encodePng(figure, plotFile); !outcome)
            return outcome;
    }

    // Commits come only after every write above has succeeded. If one commit fails, the outputs
    // committed before it stay written.
    if (audioFile.isOpen())
    {
        if (outcome = commit(audioFile); !outcome)
            return outcome;

        out << prefix << "wrote " << options.outputPath << " ("
            << juce::String(static_cast<double>(rendered.numFrames()) / rate, 2) << " s, "
            << numChannels << " ch, " << juce::String(rate, 0) << " Hz, "
            << (bits == 32 ? std::string("32-bit float") : std::to_string(bits) + "-bit") << ", "
            << title << ")\n";
        out << prefix << levelSummary(rendered) << "\n";
    }

    if (stateFile.isOpen())
    {
        if (outcome = commit(stateFile); !outcome)
            return outcome;

        out << prefix << "wrote " << options.stateOutPath << " (" << stateBytes
            << " bytes of state)\n";
    }

    if (plotFile.isOpen())
    {
        if (outcome = commit(plotFile); !outcome)
            return outcome;

        out << prefix << "wrote " << options.plotPath << "\n";
    }

    return Outcome::done();
}
