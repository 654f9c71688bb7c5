/*
 * Loads the plug-in under test as a VST3 or LV2 through the framework's hosting formats and
 * prepares it at a fixed rate and block size. Tests then reach its parameters by ID and its
 * programs by name. They render seeded noise through it under a steady playing transport, and read
 * or replace its state chunk. For the chunk, the code digs the chunk out of each format's own host
 * state: base64 text under an IComponent XML element for VST3, and a base64 string literal in
 * Turtle for LV2. Each render restarts the transport and reseeds the C library generator, so
 * repeated renders line up sample for sample.
 */
#include "HostedPlugin.h"

#include "SeededRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace juce
{
// The framework's own step of its message loop on Linux: one message, or false when none was
// waiting. Its modal loops are switched off in our build, so a test pumps with this.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The formats live for the whole test program: the LV2 one keeps its world of loaded bundles,
// and plug-ins loaded through a format must not outlive it.
juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}

juce::LV2PluginFormat& lv2Format()
{
    // The LV2 world reads the search path once: it must hold only the bundle under test.
    static juce::LV2PluginFormat* format = []
    {
        // The environment variable is set before the format is constructed, so the world it
        // creates sees only the bundle's folder. The lambda runs on the first call only.
        const auto folder = juce::File(KIV_LV2_BUNDLE).getParentDirectory().getFullPathName();
        setenv("LV2_PATH", folder.toRawUTF8(), 1);
        auto* created = new juce::LV2PluginFormat();
        created->searchPathsForPlugins(juce::FileSearchPath(folder), false);
        return created;
    }();
    return *format;
}

juce::String stateStringProperty()
{
    // The LV2 state property is the plug-in URI with ":StateString" appended.
    return juce::String(KIV_LV2_URI) + ":StateString";
}

// The span of the first state chunk ("VC2!", length, text, zero byte) inside other bytes.
std::vector<uint8_t> findChunk(const uint8_t* data, std::size_t size)
{
    static constexpr uint8_t magic[4] = {'V', 'C', '2', '!'};
    // Every byte offset is tried. The 8-byte bound keeps the magic and the 4-byte length readable.
    for (std::size_t at = 0; at + 8 <= size; ++at)
    {
        if (std::memcmp(data + at, magic, 4) != 0)
            continue;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(data[at + 4 + static_cast<std::size_t>(i)]) << (8 * i);
        // The whole chunk is 4 magic + 4 length + the text + 1 zero byte, so a length of 100 spans
        // 109 bytes. A match that would run past the end is skipped, and scanning goes on.
        if (at + 9 + length <= size)
            return {data + at, data + at + 9 + length};
    }
    // Empty when no complete chunk is found, which chunk() passes on as its own failure.
    return {};
}

// Where the LV2 state's chunk string stands: the quoted literal after the property.
bool findStateLiteral(const juce::String& turtle, int& begin, int& end)
{
    const auto property = turtle.indexOf(stateStringProperty());
    if (property < 0)
        return false;
    // The search for the opening quote starts at the property, so quotes earlier in the Turtle are
    // ignored.
    begin = turtle.indexOf(property, "\"");
    if (begin < 0)
        return false;
    ++begin;
    // end points at the closing quote, so [begin, end) is the literal's text. Base64 holds no
    // quotes, so the first one found closes it. An empty literal counts as not found.
    end = turtle.indexOf(begin, "\"");
    return end > begin;
}
} // namespace

void HostedPlugin::runMessageLoop(int milliseconds)
{
    // Messages are dispatched one at a time until the time is up. The loop sleeps 1 ms whenever
    // the queue is empty rather than spinning.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

const char* HostedPlugin::nameOf(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(Format format, juce::String& error)
{
    juce::AudioPluginFormat& host =
        format == Format::vst3 ? static_cast<juce::AudioPluginFormat&>(vst3Format()) : lv2Format();
    const juce::String identifier = format == Format::vst3 ? KIV_VST3_BUNDLE : KIV_LV2_URI;

    juce::OwnedArray<juce::PluginDescription> found;
    host.findAllTypesForFile(found, identifier);
    // Exactly one description must come back. Zero or several leave an explanatory error and no
    // instance.
    if (found.size() != 1)
    {
        error = "the " + juce::String(nameOf(format)) + " host found " +
                juce::String(found.size()) + " plug-ins for " + identifier;
        return nullptr;
    }

    std::unique_ptr<HostedPlugin> hosted(new HostedPlugin());
    hosted->pluginFormat = format;
    hosted->pluginDescription = *found[0];
    hosted->plugin = host.createInstanceFromDescription(*found[0], sampleRate, maxBlockSize, error);
    // On failure the framework's call has already filled in error.
    if (hosted->plugin == nullptr)
        return nullptr;
    // Buses are enabled before prepareToPlay, so the plug-in is prepared with both stereo buses
    // active.
    hosted->plugin->enableAllBuses();
    hosted->plugin->prepareToPlay(sampleRate, maxBlockSize);
    return hosted;
}

HostedPlugin::~HostedPlugin()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

juce::AudioProcessorParameter* HostedPlugin::parameter(int index) const
{
    const auto wanted = juce::String(index);
    for (auto* candidate : plugin->getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(candidate);
        if (hosted == nullptr)
            continue;
        const auto id = hosted->getParameterID();
        // VST3 IDs are the bare index, so parameter 1 has ID "1". LV2 IDs end in ":param1", and
        // matching the ending keeps parameter 1 from matching ":param11". Parameters that are not
        // hosted ones are skipped.
        if (pluginFormat == Format::vst3 ? id == wanted : id.endsWith(":param" + wanted))
            return candidate;
    }
    return nullptr;
}

bool HostedPlugin::selectProgram(const juce::String& name)
{
    // The first program with that exact name is selected; false if none matches.
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        if (plugin->getProgramName(i) == name)
        {
            plugin->setCurrentProgram(i);
            return true;
        }
    }
    return false;
}

std::vector<std::string> HostedPlugin::programNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.push_back(plugin->getProgramName(i).toStdString());
    return names;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostedPlugin::Transport::getPosition() const
{
    PositionInfo info;
    const double seconds = static_cast<double>(samplePosition) / sampleRate;
    // Quarter notes are seconds × bpm / 60. In 4/4, a position of 9.5 quarter notes gives a last
    // bar start of 8 and a bar count of 2.
    const double quarterNotes = seconds * tempoBpm / 60.0;
    info.setBpm(tempoBpm);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setTimeInSamples(samplePosition);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(quarterNotes);
    info.setPpqPositionOfLastBarStart(std::floor(quarterNotes / 4.0) * 4.0);
    info.setBarCount(static_cast<juce::int64>(std::floor(quarterNotes / 4.0)));
    // The transport always reports playing, so tempo-synced code runs as it would during playback.
    info.setIsPlaying(true);
    return info;
}

std::vector<float> HostedPlugin::render(std::size_t numFrames, int blockSize, uint32_t seed)
{
    SeededRender::Noise source(seed);
    // Left is drawn before right from the one source, so swapping these lines would change both
    // channels.
    std::vector<float> left = source.block(numFrames, 0.25f);
    std::vector<float> right = source.block(numFrames, 0.25f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    // Every render starts from sample 0, so repeated renders see the same positions.
    transport.samplePosition = 0;
    plugin->setPlayHead(&transport);
    // The C library generator is reseeded, so code in this process that draws from rand() repeats
    // its draws on every render.
    std::srand(2024u);
    for (std::size_t start = 0; start < numFrames;)
    {
        const auto size =
            static_cast<int>(std::min(static_cast<std::size_t>(blockSize), numFrames - start));
        // The final flag keeps the existing allocation when the block shrinks.
        buffer.setSize(2, size, false, false, true);
        buffer.copyFrom(0, 0, left.data() + start, size);
        buffer.copyFrom(1, 0, right.data() + start, size);
        midi.clear();
        plugin->processBlock(buffer, midi);
        // The processed samples overwrite the input vectors in place.
        std::copy_n(buffer.getReadPointer(0), size, left.data() + start);
        std::copy_n(buffer.getReadPointer(1), size, right.data() + start);
        start += static_cast<std::size_t>(size);
        transport.samplePosition += size;
    }
    // The plug-in is left holding no pointer to the member transport.
    plugin->setPlayHead(nullptr);
    // The result is all left samples followed by all right samples, 2 × numFrames in all, not
    // interleaved.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::vector<uint8_t> HostedPlugin::chunk()
{
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    if (pluginFormat == Format::lv2)
    {
        // The LV2 host's state is Turtle text. The chunk sits base64-encoded in the state
        // property's literal, and any step that fails yields an empty result.
        const auto turtle = state.toString();
        int begin = 0, end = 0;
        if (!findStateLiteral(turtle, begin, end))
            return {};
        juce::MemoryBlock bytes;
        if (!bytes.fromBase64Encoding(turtle.substring(begin, end)))
            return {};
        return findChunk(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize());
    }
    // The VST3 host's state is the framework's binary XML. The IComponent element holds the
    // component state in base64, and the chunk is searched for within it.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        return {};
    return findChunk(static_cast<const uint8_t*>(component.getData()), component.getSize());
}

void HostedPlugin::setChunk(const std::vector<uint8_t>& bytes)
{
    const juce::MemoryBlock block(bytes.data(), bytes.size());
    if (pluginFormat == Format::lv2)
    {
        // The host's own state, with the chunk string replaced: the rest of the Turtle stays
        // exactly as the framework's host writes it.
        juce::MemoryBlock state;
        // The LV2 host's current state is fetched first, because only its literal is replaced.
        plugin->getStateInformation(state);
        auto turtle = state.toString();
        int begin = 0, end = 0;
        if (!findStateLiteral(turtle, begin, end))
            return;
        turtle = turtle.replaceSection(begin, end - begin, block.toBase64Encoding());
        plugin->setStateInformation(turtle.toRawUTF8(),
                                    static_cast<int>(turtle.getNumBytesAsUTF8() + 1));
        return;
    }
    // A fresh VST3 state with only an IComponent element, in the same binary XML form that chunk()
    // reads back.
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}
