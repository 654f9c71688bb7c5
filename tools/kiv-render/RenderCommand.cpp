#include "RenderCommand.h"

#include "CommandLine.h"
#include "OverviewRender.h"
#include "ProgramFigure.h"
#include "ProgressBar.h"
#include "RenderSession.h"
#include "ResponseMeter.h"
#include "SafeOutputFile.h"
#include "Spectrogram.h"
#include "WavFileWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>

namespace
{
constexpr const char* prefix = "kiv-render: ";

/** Encodes the image into the file's temporary stream; the caller commits. */
Outcome encodePng(const juce::Image& image, SafeOutputFile& file)
{
    juce::PNGImageFormat png;

    if (!png.writeImageToStream(image, file.stream()))
        return Outcome::failure("cannot write '" + file.targetPath() + "': PNG encoding failed");

    return Outcome::done();
}

/** Opens `file` for `path` unless the path is empty. */
Outcome openUnlessEmpty(SafeOutputFile& file, const std::string& path)
{
    std::string error;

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

    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (!std::isfinite(v))
                ++count;

    return count;
}

float peakOf(const AudioClip& clip)
{
    float peak = 0.0f;

    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (std::isfinite(v))
                peak = std::max(peak, std::abs(v));

    return peak;
}

std::string programTitle(PluginInstance& instance)
{
    return "program " + std::to_string(instance.currentProgram()) + " \u201c" +
           instance.currentProgramName() + "\u201d";
}

std::string pluginPathFor(const RenderOptions& options, const std::string& defaultPlugin)
{
    if (!options.pluginPath.empty())
        return options.pluginPath;

    const char* fromEnvironment = std::getenv("KIV_PLUGIN");

    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;

    return defaultPlugin;
}
} // namespace

int RenderCommand::run(const std::vector<std::string>& args, const std::string& defaultPlugin,
                       std::ostream& out, std::ostream& err)
{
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

    const std::string pluginPath = pluginPathFor(options, defaultPlugin);

    if (pluginPath.empty())
        return finish(Outcome::badUsage("no plug-in given: use --plugin PATH or set KIV_PLUGIN"));

    if (options.listPrograms || options.listParams)
        return finish(runLists(options, pluginPath, out));

    if (Outcome distinct = checkOutputsDistinct(options); !distinct)
        return finish(distinct);

    RenderSession session;

    if (Outcome loaded = session.load(options, pluginPath); !loaded)
        return finish(loaded);

    // The plug-in ignores a chunk without its container header and carries on with its
    // first program, which would look like a successful restore.
    static const std::uint8_t chunkMagic[] = {'V', 'C', '2', '!'};

    if (session.hasState &&
        (session.state.size() < 9 ||
         !std::equal(std::begin(chunkMagic), std::end(chunkMagic), session.state.begin())))
        err << prefix << "warning: '" << options.stateInPath
            << "' does not look like a KIV-Filter state chunk; the plug-in will likely ignore "
               "it\n";

    if (!options.overviewPath.empty())
        return finish(runOverview(session, out));

    return finish(runRender(session, out, err));
}

Outcome RenderCommand::runLists(const RenderOptions& options, const std::string& pluginPath,
                                std::ostream& out)
{
    Outcome outcome = Outcome::done();
    std::unique_ptr<PluginInstance> instance = PluginInstance::load(pluginPath, outcome);

    if (instance == nullptr)
        return outcome;

    const auto programs = instance->programNames();
    const auto params = instance->parameterNames();

    for (std::size_t i = 0; options.listPrograms && i < programs.size(); ++i)
        out << i << "\t" << programs[i] << "\n";

    for (std::size_t i = 0; options.listParams && i < params.size(); ++i)
        if (!params[i].empty())
            out << i << "\t" << params[i] << "\n";

    return Outcome::done();
}

Outcome RenderCommand::checkOutputsDistinct(const RenderOptions& options)
{
    std::map<std::string, std::string> targets;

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

    if (!(outcome = openUnlessEmpty(audioFile, options.outputPath)) ||
        !(outcome = openUnlessEmpty(stateFile, options.stateOutPath)) ||
        !(outcome = openUnlessEmpty(plotFile, options.plotPath)))
        return outcome;

    const double rate = session.input.sampleRate;
    const int numChannels = session.input.numChannels();
    std::unique_ptr<PluginInstance> instance;

    if (outcome = session.prepareInstance(numChannels, options.program, instance); !outcome)
        return outcome;

    const std::string title = programTitle(*instance);
    ProgressBar progress("kiv-render: rendering");
    const AudioClip rendered =
        instance->render(session.input, session.tailFrames(), session.midi.get(),
                         [&](std::size_t done, std::size_t total) {
                             progress.update(static_cast<double>(done), static_cast<double>(total));
                         });
    progress.finish();

    if (session.midi != nullptr)
    {
        const std::size_t late =
            session.midi->countFrom(static_cast<std::int64_t>(rendered.numFrames()));

        if (late > 0)
            err << prefix << "warning: " << late
                << " MIDI events lie after the end of the render and were not sent\n";
    }

    if (const int bad = countNonFinite(rendered); bad > 0)
        err << prefix << "warning: the plug-in produced " << bad << " non-finite samples\n";

    if (audioFile.isOpen())
    {
        std::string error;

        if (options.bits == 24 && peakOf(rendered) > 1.0f)
            err << prefix << "warning: the output peaks at "
                << juce::String(20.0 * std::log10(peakOf(rendered)), 1) << " dB FS and is "
                << "clipped in the 24-bit file (--bits 32 keeps it)\n";

        if (!WavFileWriter::write(rendered, options.bits, audioFile.stream(), error))
            return Outcome::failure("cannot write '" + options.outputPath + "': " + error);
    }

    std::size_t stateBytes = 0;

    if (stateFile.isOpen())
    {
        const std::vector<std::uint8_t> chunk = instance->getState();
        stateBytes = chunk.size();

        if (chunk.empty())
            return Outcome::failure("the plug-in gave no state chunk");

        if (!stateFile.stream().write(chunk.data(), chunk.size()))
            return Outcome::failure("cannot write '" + options.stateOutPath + "'");
    }

    if (plotFile.isOpen())
    {
        const std::string effectName = instance->host().effectName();
        instance.reset();

        std::unique_ptr<PluginInstance> meter;

        if (outcome = session.prepareInstance(2, options.program, meter); !outcome)
            return outcome;

        const MagnitudeResponse response = ResponseMeter::measure(*meter, rate);
        const juce::Image figure = ProgramFigure::draw(
            effectName + " \u2014 " + title, session.settingsText(),
            Spectrogram::compute(session.input), Spectrogram::compute(rendered), response);

        if (outcome = encodePng(figure, plotFile); !outcome)
            return outcome;
    }

    if (audioFile.isOpen())
    {
        if (outcome = commit(audioFile); !outcome)
            return outcome;

        out << prefix << "wrote " << options.outputPath << " ("
            << juce::String(static_cast<double>(rendered.numFrames()) / rate, 2) << " s, "
            << numChannels << " ch, " << juce::String(rate, 0) << " Hz, "
            << (options.bits == 32 ? "32-bit float" : "24-bit") << ", " << title << ")\n";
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
