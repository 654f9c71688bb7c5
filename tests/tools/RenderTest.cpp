// Renders through the real plug-in: the demo, the input formats and sample formats, mono
// files, the state round trip, program selection and the host transport.

#include "ScratchFolder.h"
#include "TestFiles.h"
#include "ToolRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every test here skips when this is false, because all of them render through the plug-in.
bool havePlugin()
{
    return !std::string(KIV_PLUGIN_PATH).empty();
}

// Only channels and frames that both clips have are counted, and n counts each channel-frame pair,
// so the result is a per-sample RMS. For example, two channels of 10 frames with a at 0.5 and b at
// 0 give a sum of 20 × 0.25 = 5, n = 20, and a result of 0.5.
double rmsDifference(const AudioClip& a, const AudioClip& b)
{
    double sum = 0.0;
    std::size_t n = 0;

    for (std::size_t ch = 0; ch < a.channels.size() && ch < b.channels.size(); ++ch)
        for (std::size_t i = 0; i < a.numFrames() && i < b.numFrames(); ++i, ++n)
            sum += std::pow(a.channels[ch][i] - b.channels[ch][i], 2.0);

    // An overlap with no samples, such as an empty clip, gives 0 rather than dividing by zero.
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// Compares the clip with an all-zero copy of the same shape, so it reuses rmsDifference; a
// full-scale square wave of ±1 gives 1.
double rms(const AudioClip& clip)
{
    AudioClip silence = clip;

    for (auto& channel : silence.channels)
        std::fill(channel.begin(), channel.end(), 0.0f);

    return rmsDifference(clip, silence);
}

// Returns false at the first NaN or infinity in any channel.
bool allFinite(const AudioClip& clip)
{
    for (const auto& channel : clip.channels)
        for (const float v : channel)
            if (!std::isfinite(v))
                return false;

    return true;
}
} // namespace

// Renders the demo twice with no input. The first run also writes a plot, and the two WAVs must
// still match byte for byte, so the demo render is repeatable and writing the plot does not change
// the audio.
TEST(KivRender, DemoRendersTheSameBytesEveryTimeWithTheBuiltInPlugin)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    // No --plugin and no KIV_PLUGIN: the .so built next to the tool is used.
    const ToolResult first =
        ToolRunner::render({"-o", dir.path("a.wav"), "--plot", dir.path("a.png")});
    const ToolResult second = ToolRunner::render({"-o", dir.path("b.wav")});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;

    const auto bytes = TestFiles::readBytes(dir.path("a.wav"));
    EXPECT_TRUE(bytes == TestFiles::readBytes(dir.path("b.wav")));

    // Set by readAudio from the reader; they keep these values if the file cannot be read.
    int bits = 0;
    bool isFloat = false;
    const AudioClip demo = TestFiles::readAudio(dir.path("a.wav"), &bits, &isFloat);
    EXPECT_EQ(demo.numChannels(), 2);
    EXPECT_EQ(demo.sampleRate, 44100.0);
    // 4 bars × 4 beats × 0.5 s per beat at 120 bpm is 8 s, and 8 × 44100 frames is 352800.
    EXPECT_EQ(demo.numFrames(), 8u * 44100u) << "four bars at 120 bpm";
    // The demo is written as 32-bit float when no --bits is given.
    EXPECT_EQ(bits, 32);
    EXPECT_TRUE(isFloat);
    EXPECT_TRUE(allFinite(demo));
    // The lower bound rules out silence and the upper bound rules out a runaway level.
    EXPECT_GT(rms(demo), 0.01);
    EXPECT_LT(rms(demo), 2.0);

    const juce::Image plot = juce::ImageFileFormat::loadFrom(juce::File(dir.path("a.png")));
    ASSERT_TRUE(plot.isValid());
    EXPECT_EQ(plot.getWidth(), 1400);
    EXPECT_GT(plot.getHeight(), 600);
    // a.wav, a.png and b.wav are the only entries, so a fourth entry would be something the tool
    // left behind.
    EXPECT_EQ(TestFiles::listFolder(dir.path("")).size(), 3u) << "no temporary files left";
}

// The same samples go in as WAV, AIFF, FLAC and 64-bit float WAV, and every float render must be
// identical. This works because testSignal rounds each sample to a multiple of 2^-23, which every
// one of these inputs stores exactly.
TEST(KivRender, WavAiffAndFlacInputsGiveOneRenderInEveryOutputFormat)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    const AudioClip signal = TestFiles::testSignal(48000, 2, 0.3);
    // Program chosen by name, plus a 0.25 s tail so the output is longer than the input.
    const std::vector<std::string> common = {"--plugin",        KIV_PLUGIN_PATH, "--program",
                                             "Fast Env Guitar", "--tail",        "0.25"};

    struct Row
    {
        const char* name;
        TestFiles::Format format;
        const char* file;
    };

    const Row rows[] = {{"WAV", TestFiles::Format::wav, "in.wav"},
                        {"AIFF", TestFiles::Format::aiff, "in.aiff"},
                        {"FLAC", TestFiles::Format::flac, "in.flac"},
                        {"64-bit float WAV", TestFiles::Format::wav, "in64.wav"}};
    // Empty until the first row renders; that render becomes the reference for the others.
    std::vector<std::uint8_t> reference;

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);

        // The 64-bit file goes through the separate writer, not writeAudio with a bit depth.
        if (std::string(row.file) == "in64.wav")
            TestFiles::writeFloat64Wav(dir.path(row.file), signal);
        else
            ASSERT_TRUE(TestFiles::writeAudio(dir.path(row.file), signal, row.format, 24));

        std::vector<std::string> args = common;
        // Every row writes the same out.wav, overwriting the last one.
        args.insert(args.end(), {dir.path(row.file), "-o", dir.path("out.wav")});
        const ToolResult result = ToolRunner::render(args);
        ASSERT_EQ(result.status, 0) << result.err;

        const auto bytes = TestFiles::readBytes(dir.path("out.wav"));

        if (reference.empty())
            reference = bytes;
        else
            EXPECT_TRUE(bytes == reference) << "the same samples must give the same render";
    }

    // After the loop, out.wav holds the render of the last input, which the loop showed to equal
    // all the others.
    const AudioClip floatRender = TestFiles::readAudio(dir.path("out.wav"));
    EXPECT_EQ(floatRender.sampleRate, 48000.0);
    // 0.25 s × 48000 Hz = 12000 extra frames after the input.
    EXPECT_EQ(floatRender.numFrames(), signal.numFrames() + 12000u) << "0.25 s of tail";
    EXPECT_GT(rmsDifference(floatRender, signal), 0.001) << "the plug-in changed the sound";

    // The float WAV carries the header parts its format asks for: sox reads it without a
    // warning.
    const ToolResult sox = ToolRunner::run("/usr/bin/sox", {dir.path("out.wav"), "-n", "stat"});
    EXPECT_EQ(sox.status, 0) << "sox (installed by the set-up script) " << sox.err;
    EXPECT_EQ(sox.err.find("WARN"), std::string::npos) << sox.err;

    // Every integer output is the float render, rounded to its bits.
    struct Output
    {
        const char* file;
        const char* bits; ///< empty: the format's default
        // Bit depth the file must report; FLAC and AIFF default to 24 when --bits is left out.
        int expectedBits;
    };
    const Output outputs[] = {{"out24.wav", "24", 24}, {"out16.wav", "16", 16},
                              {"out.flac", "", 24},    {"out16.flac", "16", 16},
                              {"out.aiff", "", 24},    {"out16.aif", "16", 16}};

    for (const Output& output : outputs)
    {
        SCOPED_TRACE(output.file);
        std::vector<std::string> args = common;
        args.insert(args.end(), {dir.path("in.wav"), "-o", dir.path(output.file)});

        // Adds --bits only when the row names a depth, so the default path is also tested.
        if (*output.bits != '\0')
            args.insert(args.end(), {"--bits", output.bits});

        const ToolResult result = ToolRunner::render(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // On success the tool reports the render's level on stdout.
        EXPECT_NE(result.out.find("level: peak "), std::string::npos) << result.out;

        int bits = 0;
        // Starts true, so a file that cannot be read leaves it true and the expectation below
        // fails.
        bool isFloat = true;
        const AudioClip intRender = TestFiles::readAudio(dir.path(output.file), &bits, &isFloat);
        EXPECT_EQ(bits, output.expectedBits);
        EXPECT_FALSE(isFloat);
        ASSERT_EQ(intRender.numFrames(), floatRender.numFrames());

        // Largest gap between the integer file and the float render. The float render is clamped
        // to -1..1 first, because an integer file cannot go past full scale.
        double worst = 0.0;

        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < intRender.numFrames(); ++i)
                worst =
                    std::max(worst, std::abs(static_cast<double>(intRender.channels[ch][i]) -
                                             std::clamp(floatRender.channels[ch][i], -1.0f, 1.0f)));

        // 2^(1 − bits) is one step of a sample over -1..1, for example 2^-15 ≈ 3.05e-5 at 16 bits,
        // so the rounding may be off by at most one step.
        EXPECT_LE(worst, std::ldexp(1.0, 1 - output.expectedBits));
    }
}

TEST(KivRender, MonoFileRendersOneChannel)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    const AudioClip signal = TestFiles::testSignal(44100, 1, 0.3);
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("mono.wav"), signal, TestFiles::Format::wav, 24));

    // Two programs, so a mono result is checked with more than one setting.
    for (const char* program : {"Clean Set Up", "Noisy Mod BP"})
    {
        SCOPED_TRACE(program);
        const ToolResult result =
            ToolRunner::render({dir.path("mono.wav"), "--plugin", KIV_PLUGIN_PATH, "--program",
                                program, "-o", dir.path("mono-out.wav")});
        ASSERT_EQ(result.status, 0) << result.err;

        const AudioClip out = TestFiles::readAudio(dir.path("mono-out.wav"));
        EXPECT_EQ(out.numChannels(), 1);
        // With no --tail, the output has exactly the input's frame count.
        EXPECT_EQ(out.numFrames(), signal.numFrames());
        EXPECT_TRUE(allFinite(out));
        EXPECT_GT(rms(out), 0.001);
        // Also checks that the program changed the signal, not just passed it through.
        EXPECT_GT(rmsDifference(out, signal), 0.001);
    }
}

// Saves the state after a program change and two parameter changes, then renders once from that
// state and once from the defaults. The render from the state must match the first render byte for
// byte, and the default render must differ from it.
TEST(KivRender, SavedStateRestoresTheSameSound)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("in.wav"), TestFiles::testSignal(44100, 2, 0.3),
                                      TestFiles::Format::wav, 24));
    const std::string in = dir.path("in.wav");
    const std::string plugin = KIV_PLUGIN_PATH;

    // The program is named in lower case and one parameter in capitals; both must still be
    // accepted.
    const ToolResult saved = ToolRunner::render(
        {in, "--plugin", plugin, "--program", "random lfo hp", "--param", "RESONANCE=0.95",
         "--param", "cutoff=0.3", "--state-out", dir.path("s.state"), "-o", dir.path("a.wav")});
    ASSERT_EQ(saved.status, 0) << saved.err;

    const ToolResult restored = ToolRunner::render(
        {in, "--plugin", plugin, "--state-in", dir.path("s.state"), "-o", dir.path("b.wav")});
    // The control: no state, no program, no parameters.
    const ToolResult plain = ToolRunner::render({in, "--plugin", plugin, "-o", dir.path("c.wav")});
    ASSERT_EQ(restored.status, 0) << restored.err;
    ASSERT_EQ(plain.status, 0) << plain.err;

    // chunkText strips the container, and the text must record program 4, which is what "random
    // lfo hp" selects here.
    const std::string text = TestFiles::chunkText(TestFiles::readBytes(dir.path("s.state")));
    EXPECT_NE(text.find("curprogram=\"4\""), std::string::npos) << text;
    EXPECT_TRUE(TestFiles::readBytes(dir.path("a.wav")) == TestFiles::readBytes(dir.path("b.wav")));
    EXPECT_FALSE(TestFiles::readBytes(dir.path("a.wav")) == TestFiles::readBytes(dir.path("c.wav")))
        << "without the state the sound differs, so the comparison above means something";
    // Restoring the state must not print a warning, so the state is accepted in full.
    EXPECT_EQ(restored.err.find("warning"), std::string::npos) << restored.err;
    // A file that is no state chunk is refused: see the bad invocations.
}

TEST(KivRender, ProgramByNumberAndByNameAgree)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("in.wav"), TestFiles::testSignal(44100, 2, 0.2),
                                      TestFiles::Format::wav, 24));
    // The number, the exact name, different case, and extra spaces around and inside the name; all
    // four must select program 2 and give the same bytes.
    const char* const selections[] = {"2", "Lfo 2/1 BP", "LFO 2/1 bp", " lfo  2/1 BP "};
    std::vector<std::uint8_t> byNumber;

    for (const char* selection : selections)
    {
        SCOPED_TRACE(selection);
        const ToolResult result =
            ToolRunner::render({dir.path("in.wav"), "--plugin", KIV_PLUGIN_PATH, "--program",
                                selection, "-o", dir.path("out.wav")});
        ASSERT_EQ(result.status, 0) << result.err;
        // stdout names the chosen program by number and by its exact name, in curly quotes,
        // whatever form was typed.
        EXPECT_NE(result.out.find("program 2 \u201cLfo 2/1 BP\u201d"), std::string::npos)
            << result.out;

        // The first selection is the number, so its render becomes the reference.
        if (byNumber.empty())
            byNumber = TestFiles::readBytes(dir.path("out.wav"));
        else
            EXPECT_TRUE(TestFiles::readBytes(dir.path("out.wav")) == byNumber);
    }
}

// A value in a unit, a list item or a caption sets the same 0..1 value as its plain form,
// so both renders agree to the byte.
TEST(KivRender, UnitsNamesAndCaptionsSetTheSameValuesAsPlainNumbers)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("in.wav"), TestFiles::testSignal(44100, 2, 0.2),
                                      TestFiles::Format::wav, 24));
    struct Row
    {
        const char* musician;
        const char* plain;
    };
    // The left column is the typed form and the right column is the 0..1 value it must map to; a
    // caption such as "Filter Type" and a short name such as "sync" must find the same parameter
    // as the internal name.
    const Row rows[] = {
        {"filtertype=bandpass", "filtertype=0.4"},
        {"Filter Type=High Pass", "filtertype=0.2"},
        {"lfowaveform=s&h", "lfowaveform=0.6666667"},
        {"sync=1/8T", "lfosync=0.7777778"},
        {"miditrigger=on", "miditrigger=1"},
        {"volume=0dB", "volume=0.5"},
        {"drive=-10.457575dB", "inputdrive=0"},
        {"LFO Depth=-25%", "lfointensity=0.25"},
        {"env depth=100%", "envelopeintensity=1"},
        {"lfo width=90deg", "lfowidth=0.5"},
        {"env speed=58.956916ms", "envelopespeed=0.5"},
        {"lfo rate=49.8046875Hz", "lforate=1"},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.musician);
        std::vector<std::vector<std::uint8_t>> outputs;

        // Program 6 is loaded for both runs, so the parameter setting is the only difference
        // between them.
        for (const char* setting : {row.musician, row.plain})
        {
            const ToolResult result =
                ToolRunner::render({dir.path("in.wav"), "--plugin", KIV_PLUGIN_PATH, "--program",
                                    "6", "--param", setting, "-o", dir.path("out.wav")});
            ASSERT_EQ(result.status, 0) << result.err;
            outputs.push_back(TestFiles::readBytes(dir.path("out.wav")));
        }

        EXPECT_TRUE(outputs[0] == outputs[1]);
    }

    // The cutoff in hertz lands where the measured resonance peak is: the listed reading of
    // the knob it sets gives the frequency back.
    const ToolResult listed = ToolRunner::render(
        {"--plugin", KIV_PLUGIN_PATH, "--param", "cutoff=800Hz", "--list-params"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The tab-delimited row of the listing and the reading are searched for separately.
    EXPECT_NE(listed.out.find("\tcutoff\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("800 Hz\n"), std::string::npos) << listed.out;
}

// Several inputs land in the output folder under their own names and formats, each the same
// render as on its own. (Only the same: the plug-in's dither draws from the process's random
// source, so a second render in one process differs far below a 24-bit step.)
TEST(KivRender, SeveralInputsRenderIntoAFolder)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("a.wav"), TestFiles::testSignal(44100, 2, 0.2),
                                      TestFiles::Format::wav, 24));
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("b.flac"), TestFiles::testSignal(48000, 1, 0.2),
                                      TestFiles::Format::flac, 24));
    // The output folder must already exist; when -o names a file, several inputs are refused.
    ASSERT_TRUE(dir.file().getChildFile("out").createDirectory());

    const ToolResult batch =
        ToolRunner::render({dir.path("a.wav"), dir.path("b.flac"), "--plugin", KIV_PLUGIN_PATH,
                            "--program", "3", "-o", dir.path("out")});
    // The WAV and the FLAC differ in rate and channel count, so each output must keep its own
    // input's name, rate and channels.
    ASSERT_EQ(batch.status, 0) << batch.err;

    for (const char* name : {"a.wav", "b.flac"})
    {
        SCOPED_TRACE(name);
        const ToolResult single =
            ToolRunner::render({dir.path(name), "--plugin", KIV_PLUGIN_PATH, "--program", "3", "-o",
                                dir.path(std::string("single-") + name)});
        ASSERT_EQ(single.status, 0) << single.err;
        const AudioClip inFolder = TestFiles::readAudio(dir.path(std::string("out/") + name));
        const AudioClip alone = TestFiles::readAudio(dir.path(std::string("single-") + name));
        ASSERT_EQ(inFolder.numChannels(), alone.numChannels());
        ASSERT_EQ(inFolder.numFrames(), alone.numFrames());
        EXPECT_EQ(inFolder.sampleRate, alone.sampleRate);
        EXPECT_GT(rms(alone), 0.01);
        // 1/8388608 is 2^-23, one 24-bit step, which allows for the dither difference described
        // above.
        EXPECT_LE(rmsDifference(inFolder, alone), 1.0 / 8388608.0);
    }

    // Exactly the two renders, with nothing else left in the folder.
    EXPECT_EQ(TestFiles::listFolder(dir.path("out")).size(), 2u);
}

TEST(KivRender, SongPositionReachesThePluginInQuarterNotes)
{
    if (!havePlugin())
        GTEST_SKIP() << "the plug-in is not part of this build";

    // "Lfo Sine 1/4 LP" locks its LFO to one cycle per quarter note (255/256 of one, to be
    // exact), so starting one quarter later sounds almost the same and starting half a
    // quarter later puts the LFO half a cycle off.
    ScratchFolder dir;
    // One second of input, so the LFO runs through several cycles at both tempos.
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("in.wav"), TestFiles::testSignal(44100, 2, 1.0),
                                      TestFiles::Format::wav, 24));
    // The output name includes the start position and the tempo, so no render overwrites another.
    auto renderFrom = [&](const std::string& ppq, const std::string& tempo)
    {
        const std::string out = dir.path("ppq" + ppq + "-" + tempo + ".wav");
        const ToolResult result =
            ToolRunner::render({dir.path("in.wav"), "--plugin", KIV_PLUGIN_PATH, "--program", "1",
                                "--tempo", tempo, "--start-ppq", ppq, "-o", out});
        EXPECT_EQ(result.status, 0) << result.err;
        return TestFiles::readAudio(out);
    };

    for (const std::string tempo : {"120", "90"})
    {
        SCOPED_TRACE("tempo " + tempo);
        const AudioClip fromZero = renderFrom("0", tempo);
        const double oneBeatLater = rmsDifference(fromZero, renderFrom("1", tempo));
        const double halfBeatLater = rmsDifference(fromZero, renderFrom("0.5", tempo));
        // The half-beat shift must change the sound at all before it can serve as the scale for
        // the next check.
        EXPECT_GT(halfBeatLater, 0.0);
        // A whole beat later must differ by less than a fifth of the half-beat difference; at 90
        // bpm a beat lasts longer in time, so this also tests that the position is measured in
        // quarter notes.
        EXPECT_LT(oneBeatLater, 0.2 * halfBeatLater);
    }
}
