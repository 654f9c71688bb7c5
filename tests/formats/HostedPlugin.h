#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    One instance of the plug-in's VST3 or LV2 build, created through the framework's own hosting
    code for that format (not through anything of ours), at 44100 Hz, blocks of up to 512 frames,
    switched on. Everything runs on the calling thread, which must be the message thread.

    The plug-in's state travels inside each format's own container: the VST3 component state
    (with the VST2 bank record around the chunk) inside the framework's host state, the LV2
    state as Turtle with the chunk as a base64 string property. `chunk` digs the plug-in's own
    state chunk out of that container and `setChunk` puts one in, so the same bytes can go from
    one format to another.
*/
class HostedPlugin
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    static const char* nameOf(Format format);

    /** Null, with the reason in `error`, when the build cannot be found or instantiated. */
    static std::unique_ptr<HostedPlugin> load(Format format, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return pluginDescription; }
    Format format() const { return pluginFormat; }

    /** The plug-in's parameter with this index (0..14), found by the identifier the format
        gives it: the index itself in the VST3, the URI ending in "param" and the index in the
        LV2. The host lists the format's own parameters (bypass, program) beside them, and the
        LV2 host in the order of the URIs. Null when there is none. */
    juce::AudioProcessorParameter* parameter(int index) const;

    /** Selects the program the host lists under this name, through the format's own program
        mechanism: the VST3 program list, the LV2 preset. By name, since the framework's LV2
        host lists the presets in the order of their URIs, not in the plug-in's program order.
        False when the host lists no such program. */
    bool selectProgram(const juce::String& name);

    /** The program names in the host's order. */
    std::vector<std::string> programNames();

    /** Renders the same noise as the VST2 render helper for the same seed, in blocks of
        `blockSize`, with the random source reseeded the same way; left then right. The host's
        transport plays from the start at 120 bpm in 4/4, as `vst2Transport` has it. */
    std::vector<float> render(std::size_t numFrames, int blockSize = 512, uint32_t seed = 99u);

    /** The plug-in's own state chunk as the host state holds it now; empty if none found. */
    std::vector<uint8_t> chunk();
    /** Hands the chunk to the plug-in through the format's own state mechanism. */
    void setChunk(const std::vector<uint8_t>& bytes);

    /** Runs the message loop of this (the message) thread for about `milliseconds`, the way a
        host's event loop would between calls: timers, asynchronous updates, window events. */
    static void runMessageLoop(int milliseconds);

    static constexpr double sampleRate = 44100.0;
    static constexpr int maxBlockSize = 512;

    static constexpr double tempoBpm = 120.0;

private:
    // The host's play head while `render` runs: playing from the start at tempoBpm in 4/4.
    class Transport final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        juce::int64 samplePosition = 0;
    };

    HostedPlugin() = default;

    Transport transport;

    Format pluginFormat = Format::vst3;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
