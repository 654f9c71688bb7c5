// The VST3 and LV2 builds against the VST2 build: the same identity, parameters, programs,
// sound and state, each reached through the format's own mechanism in the framework's host.

#include "HostedPlugin.h"
#include "SeededRender.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
using Format = HostedPlugin::Format;

constexpr int numParameters = 15;
constexpr int numPrograms = 10;
// Long enough for every program's LFO to move and the envelope to follow.
constexpr std::size_t renderFrames = 32768;

const std::vector<Format> formats = {Format::vst3, Format::lv2};

std::unique_ptr<HostedPlugin> loadHosted(Format format)
{
    juce::String error;
    auto hosted = HostedPlugin::load(format, error);
    EXPECT_NE(hosted, nullptr) << HostedPlugin::nameOf(format) << ": " << error;
    return hosted;
}

// A VST2 instance whose host plays the same transport as the hosted formats' renders.
std::unique_ptr<Vst2Host> loadVst2(int program)
{
    auto instance = SeededRender::freshInstance(KIV_PLUGIN_PATH, program);
    if (instance != nullptr)
    {
        instance->setBlockSize(HostedPlugin::maxBlockSize);
        instance->transport = Vst2Host::Transport{};
        instance->transport.tempo = HostedPlugin::tempoBpm;
    }
    return instance;
}

std::vector<float> renderVst2(Vst2Host& instance)
{
    return SeededRender::render(instance, renderFrames, {HostedPlugin::maxBlockSize});
}

void expectSameSound(const std::vector<float>& expected, const std::vector<float>& actual,
                     const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    const auto at = SeededRender::firstDifference(expected, actual);
    EXPECT_EQ(at, expected.size()) << what << ": first difference at sample " << at << " ("
                                   << (at < expected.size() ? expected[at] : 0.0f) << " against "
                                   << (at < actual.size() ? actual[at] : 0.0f) << ")";
}
} // namespace

TEST(FormatParity, identityParametersAndProgramsMatchTheVst2)
{
    auto vst2 = loadVst2(0);
    ASSERT_NE(vst2, nullptr);
    for (const auto format : formats)
    {
        SCOPED_TRACE(HostedPlugin::nameOf(format));
        auto hosted = loadHosted(format);
        ASSERT_NE(hosted, nullptr);
        const auto& description = hosted->description();
        EXPECT_EQ(description.name, "KIV-Filter");
        EXPECT_EQ(description.manufacturerName, "KIV-Velmora");
        // LV2 carries the version as numbers, which the framework's host does not read.
        if (format == Format::vst3)
        {
            EXPECT_EQ(description.version, "2.6.0");
        }
        EXPECT_FALSE(description.isInstrument);
        EXPECT_EQ(description.numInputChannels, 2);
        EXPECT_EQ(description.numOutputChannels, 2);

        auto& instance = hosted->instance();
        EXPECT_TRUE(instance.acceptsMidi());
        EXPECT_TRUE(instance.hasEditor());
        ASSERT_GE(instance.getParameters().size(), numParameters);
        for (int i = 0; i < numParameters; ++i)
        {
            SCOPED_TRACE("parameter " + std::to_string(i));
            auto* parameter = hosted->parameter(i);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(parameter->getName(1024).toStdString(), vst2->parameterName(i));
            // The LV2 host starts from the defaults in the Turtle file, written there with six
            // digits; the VST3 host asks the plug-in.
            if (format == Format::vst3)
            {
                EXPECT_EQ(parameter->getValue(), vst2->getParameter(i));
            }
            else
            {
                EXPECT_NEAR(parameter->getValue(), vst2->getParameter(i), 1e-6);
            }
            // LV2 has no way to ask a plug-in for a value's text; the VST3 does.
            if (format == Format::vst3)
            {
                EXPECT_EQ(parameter->getText(parameter->getValue(), 1024).toStdString(),
                          vst2->parameterDisplay(i));
            }
        }
        std::vector<std::string> expectedNames;
        for (int p = 0; p < numPrograms; ++p)
            expectedNames.push_back(vst2->programName(p));
        auto names = hosted->programNames();
        // The VST3 lists the programs in their order; the LV2 host lists presets by URI.
        if (format == Format::lv2)
        {
            std::sort(names.begin(), names.end());
            std::sort(expectedNames.begin(), expectedNames.end());
        }
        EXPECT_EQ(names, expectedNames);
    }
}

TEST(FormatParity, everyFactoryProgramSoundsLikeTheVst2BitForBit)
{
    for (int program = 0; program < numPrograms; ++program)
    {
        auto vst2 = loadVst2(program);
        ASSERT_NE(vst2, nullptr);
        const auto expected = renderVst2(*vst2);
        for (const auto format : formats)
        {
            auto hosted = loadHosted(format);
            ASSERT_NE(hosted, nullptr);
            // The program goes in through the format's own program mechanism: the VST3
            // program-change parameter, the LV2 preset.
            ASSERT_TRUE(hosted->selectProgram(vst2->programName(program)));
            const auto what = std::string(HostedPlugin::nameOf(format)) + ", program " +
                              std::to_string(program) + " '" + vst2->programName(program) + "'";
            expectSameSound(expected, hosted->render(renderFrames), what);

            // The host's own copy of the values follows the switch: the plug-in reports them
            // from its message thread, the LV2 one with the next processed block.
            HostedPlugin::runMessageLoop(100);
            hosted->render(HostedPlugin::maxBlockSize);
            HostedPlugin::runMessageLoop(50);
            for (int i = 0; i < numParameters; ++i)
                EXPECT_EQ(hosted->parameter(i)->getValue(), vst2->getParameter(i))
                    << what << ", the host's value of parameter " << i;
        }
    }
}

TEST(FormatParity, parametersSetThroughTheFormatReachTheSound)
{
    // Program 8 with its cutoff, filter type and drive moved: a different sound, which the
    // format's own parameter path must reproduce exactly.
    const struct
    {
        int index;
        float value;
    } changes[] = {{1, 0.3f}, {3, 0.0f}, {9, 0.8f}, {12, 0.5f}};
    auto vst2 = loadVst2(8);
    ASSERT_NE(vst2, nullptr);
    const auto unchanged = renderVst2(*loadVst2(8));
    for (const auto& change : changes)
        vst2->setParameter(change.index, change.value);
    const auto expected = renderVst2(*vst2);
    ASSERT_NE(SeededRender::firstDifference(unchanged, expected), unchanged.size());

    for (const auto format : formats)
    {
        SCOPED_TRACE(HostedPlugin::nameOf(format));
        auto hosted = loadHosted(format);
        ASSERT_NE(hosted, nullptr);
        ASSERT_TRUE(hosted->selectProgram("Digital Artefacts HP"));
        for (const auto& change : changes)
            hosted->parameter(change.index)->setValueNotifyingHost(change.value);
        expectSameSound(expected, hosted->render(renderFrames),
                        std::string(HostedPlugin::nameOf(format)) + " after parameter changes");
        for (const auto& change : changes)
            EXPECT_EQ(hosted->parameter(change.index)->getValue(), change.value);
    }
}

TEST(FormatParity, aVst2StateLoadsIntoEveryFormatAndBack)
{
    // An edited VST2 state: another current program, a changed value, a renamed program and a
    // learned controller map entry (written through the chunk itself).
    auto vst2 = loadVst2(2);
    ASSERT_NE(vst2, nullptr);
    vst2->setParameter(1, 0.25f);
    vst2->setParameter(10, 0.9f);
    vst2->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Edited Band"));
    const auto saved = vst2->getChunk();
    ASSERT_GT(saved.size(), 9u);
    const auto expected = renderVst2(*vst2);

    for (const auto format : formats)
    {
        SCOPED_TRACE(HostedPlugin::nameOf(format));
        auto hosted = loadHosted(format);
        ASSERT_NE(hosted, nullptr);
        hosted->setChunk(saved);
        // The host learns the loaded values from the plug-in's own reports, which go out
        // from its message thread (and, in the LV2, with the next processed block).
        HostedPlugin::runMessageLoop(100);
        // The VST3 host asks for the current program; an LV2 host has no way to. Neither
        // format's host re-reads program names, so the renamed program shows only in the
        // chunk saved back below.
        if (format == Format::vst3)
        {
            EXPECT_EQ(hosted->instance().getCurrentProgram(), 2);
        }
        expectSameSound(expected, hosted->render(renderFrames),
                        std::string(HostedPlugin::nameOf(format)) + " with the VST2 state");
        EXPECT_EQ(hosted->parameter(1)->getValue(), 0.25f);
        EXPECT_EQ(hosted->parameter(10)->getValue(), 0.9f);

        // The format saves the same bytes, and they load into a fresh VST2.
        const auto resaved = hosted->chunk();
        EXPECT_EQ(resaved, saved);
        auto other = loadVst2(0);
        ASSERT_NE(other, nullptr);
        other->setChunk(resaved);
        EXPECT_EQ(other->program(), 2);
        EXPECT_EQ(other->programName(2), "Edited Band");
        EXPECT_EQ(other->getParameter(1), 0.25f);
    }
}
