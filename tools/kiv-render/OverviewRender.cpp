/*
 * Renders the session's input through each of the plug-in's programs in turn and draws every
 * result, with the input's own spectrogram, into one figure. A probe instance supplies the program
 * names and effect name and is released first. Then, for each program, one instance renders the
 * input and a second, two-channel one measures the response, both prepared through the session
 * with the program index as text.
 */
#include "OverviewRender.h"

#include "OverviewFigure.h"
#include "ProgressBar.h"
#include "ResponseMeter.h"

Outcome OverviewRender::render(const RenderSession& session, juce::Image& figure)
{
    Outcome outcome = Outcome::done();
    std::unique_ptr<PluginInstance> probe = PluginInstance::load(session.pluginPath, outcome);

    if (probe == nullptr)
        return outcome;

    const std::vector<std::string> names = probe->programNames();
    const std::string effectName = probe->host().effectName();
    probe.reset();

    const std::size_t tailFrames = session.tailFrames();
    const auto framesPerProgram = static_cast<double>(session.input.numFrames() + tailFrames);
    // Progress counts frames over all programs: 3 programs of 1000 input and 500 tail frames make
    // 4500, and program 1 reports from 1500 upward.
    const double work = static_cast<double>(names.size()) * framesPerProgram;
    std::vector<OverviewFigure::Program> programs;
    ProgressBar progress("kiv-render: rendering all programs");

    for (std::size_t p = 0; p < names.size(); ++p)
    {
        const std::string program = std::to_string(p);
        std::unique_ptr<PluginInstance> instance;

        // A failure to prepare either instance ends the whole run with that outcome.
        if (outcome = session.prepareInstance(session.input.numChannels(), program, instance);
            !outcome)
            return outcome;

        const double before = static_cast<double>(p) * framesPerProgram;
        const AudioClip rendered =
            instance->render(session.input, tailFrames, session.midi.get(),
                             [&](std::size_t done, std::size_t)
                             { progress.update(before + static_cast<double>(done), work); });
        // The render instance is released before the meter instance is loaded, as the probe was
        // before the loop.
        instance.reset();

        std::unique_ptr<PluginInstance> meter;

        if (outcome = session.prepareInstance(2, program, meter); !outcome)
            return outcome;

        programs.push_back({names[p], Spectrogram::compute(rendered),
                            ResponseMeter::measure(*meter, session.input.sampleRate)});
    }

    progress.finish();
    figure = OverviewFigure::draw(effectName + " \u2014 all programs", session.settingsText(),
                                  Spectrogram::compute(session.input), programs);
    return Outcome::done();
}
