#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Keeps a VST3 or LV2 host's copy of the parameter values in step after a
// program switch or a state load. Those formats' clients hold their own copy of
// every value for the host and update it only when the processor reports a
// single change; the processor's program switch sets its values directly and
// only asks the host to re-read them all, which such a host answers from that
// stale copy. On that request this reports every value once more, so the host
// (and its automation lanes, its generic editor, its saved session) sees the
// program's values. VST2 hosts read the values from the processor on that
// request, so under the VST2 client this does nothing: that client would turn
// each report into an automation message the host never asked for.
//
// Runs on the thread that raises the request: the processor's message thread.
// It touches no audio state.
class HostValueMirror final : private juce::AudioProcessorListener
{
public:
    // `report` tells the processor's listeners (the format client) one value,
    // the way a single change does; only the processor itself may do that.
    using Report = std::function<void(int index, float value)>;

    HostValueMirror(juce::AudioProcessor& processor, Report report);
    ~HostValueMirror() override;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* processor,
                               const ChangeDetails& details) override;

    juce::AudioProcessor& owner;
    Report reportValue;

    JUCE_DECLARE_NON_COPYABLE(HostValueMirror)
};
