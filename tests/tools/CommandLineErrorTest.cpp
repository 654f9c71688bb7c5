// Every bad invocation of kiv-render ends with a non-zero status and a message that says what
// is wrong, and leaves the folder exactly as it was: no output, no temporary file, an existing
// target untouched.

#include "ScratchFolder.h"
#include "TestFiles.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// One row of the table: a command line that must fail, the exact exit status it must give and a
// piece of the message it must print on stderr.
struct BadInvocation
{
    // Shown through SCOPED_TRACE, so a failing expectation names its row.
    const char* name;
    // Each element goes through expand before the run, so "{noentry}" may appear here as well.
    std::vector<std::string> args; ///< "{dir}/" is the scratch folder, "{plugin}" the .so
    // Compared for equality, so a row fails if the run gives any other code, zero or not; the rows
    // use only 2 and 1.
    int status;
    // The check only looks for this text inside stderr after expansion, so a row may give just the
    // start of a longer message.
    std::string fragment; ///< expected in the message on stderr
    // Extra environment variables for the run, with their values expanded like the arguments; only
    // the last row sets one.
    std::map<std::string, std::string> environment = {};
};

// Replaces every occurrence of each placeholder with its real path; for example "{dir}/out.wav"
// becomes the path from dir.path("") followed by "/out.wav".
std::string expand(std::string text, const ScratchFolder& dir)
{
    // The folder key includes its slash, and its value adds exactly one, so a row's "{dir}/x" maps
    // to the folder path, one slash and x.
    const std::pair<std::string, std::string> keys[] = {{"{dir}/", dir.path("") + "/"},
                                                        {"{plugin}", KIV_PLUGIN_PATH},
                                                        {"{noentry}", KIV_NO_ENTRY_PATH}};

    // After each replacement the search starts again from the front of the text, so every
    // occurrence of every key is replaced, one key after another.
    for (const auto& [key, value] : keys)
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value);

    return text;
}
} // namespace

// One scratch folder serves every row, and its fixtures are built once, before the first run. Each
// run must leave the folder unchanged, so one row's fixtures stay valid for the next, and a run
// that does change it shows up as a failure of that row.
TEST(KivRenderErrors, BadInvocationsFailCleanly)
{
    // An empty path means there is no plug-in to load, and many rows need one.
    if (std::string(KIV_PLUGIN_PATH).empty())
        GTEST_SKIP() << "the plug-in is not part of this build";

    ScratchFolder dir;
    // A valid stereo input, used by most rows that get past the command line.
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("in.wav"), TestFiles::testSignal(44100, 2, 0.1),
                                      TestFiles::Format::wav, 24));
    // A three-channel file, for the channel-count row and as the second input when -o names a
    // file.
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("three.wav"), TestFiles::testSignal(44100, 3, 0.05),
                                      TestFiles::Format::wav, 24));
    // Text under an audio name: an input that is not audio, a state the plug-in refuses, and a
    // plug-in that is no shared object.
    TestFiles::writeText(dir.path("notaudio.wav"), "this is text, not a RIFF file\n");
    TestFiles::writeText(dir.path("notmidi.mid"), "MThd? no.\n");
    // A zero-byte state file, so the tool must report it as empty before it gives anything to the
    // plug-in.
    TestFiles::writeText(dir.path("empty.state"), "");
    {
        // A stereo 16-bit WAV header whose data chunk claims half a billion frames, followed by
        // 64 bytes of samples.
        std::vector<std::uint8_t> wav = {
            'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0xff, 'W', 'A',  'V',  'E',  'f',  'm',  't',
            ' ', 16,  0,   0,   0,    1,    0,    2,    0,   0x44, 0xac, 0,    0,    0x10, 0xb1,
            2,   0,   4,   0,   16,   0,    'd',  'a',  't', 'a',  0xf0, 0xff, 0xff, 0x7f};
        // Adds 64 zero bytes after the header, so the file is far shorter than its data chunk
        // claims; the 108 in the expected message is the 44 header bytes plus these 64.
        wav.resize(wav.size() + 64, 0);
        TestFiles::writeBytes(dir.path("claims-more.wav"), wav);
    }
    // The target that some rows name with -o. Because the listing compares contents, the check at
    // the end of each row shows this text was not overwritten.
    TestFiles::writeText(dir.path("existing.wav"), "an earlier render that must survive");
    // Zero seconds gives a valid WAV that holds no frames.
    ASSERT_TRUE(TestFiles::writeAudio(dir.path("empty.wav"), TestFiles::testSignal(44100, 2, 0.0),
                                      TestFiles::Format::wav, 24));
    // A real state is made by running the tool with --state-out and no input; it must succeed, or
    // there is no chunk to cut.
    ASSERT_EQ(
        ToolRunner::render({"--plugin", KIV_PLUGIN_PATH, "--state-out", dir.path("good.state")})
            .status,
        0);
    juce::MemoryBlock good;
    ASSERT_TRUE(dir.file().getChildFile("good.state").loadFileAsData(good));
    // Keeps only the first half of the real chunk, so the container is cut off inside its text and
    // the plug-in must refuse it.
    ASSERT_TRUE(
        dir.file().getChildFile("cut.state").replaceWithData(good.getData(), good.getSize() / 2));
    // Only the cut copy stays as a fixture.
    dir.file().getChildFile("good.state").deleteFile();
    // A folder that serves as an input that is a folder and as the -o folder in the plot row.
    dir.file().getChildFile("sub").createDirectory();
    // A folder with an audio name, so it looks like an output file but is a folder.
    dir.file().getChildFile("folder.wav").createDirectory();
    // A named pipe as an output that is not a regular file; listFolder lists it without opening
    // it, so the snapshots do not block on it.
    ASSERT_EQ(::mkfifo(dir.path("pipe.wav").c_str(), 0644), 0);

    // A placeholder rather than the path itself, so the rows stay short; expand fills it in for
    // each row.
    const std::string p = "{plugin}";
    // The rows come in groups: the command line itself, names only the plug-in can judge, files,
    // and loading the plug-in.
    const std::vector<BadInvocation> rows = {
        // The command line itself.
        {"unknown option",
         {"--frobnicate", "-o", "{dir}/out.wav"},
         2,
         "unknown option '--frobnicate'"},
        {"option without its value", {"-o"}, 2, "-o needs a value"},
        {"nothing to write", {"{dir}/in.wav"}, 2, "nothing to write"},
        {"option given twice",
         {"--block", "64", "--block=128", "-o", "{dir}/out.wav"},
         2,
         "--block given more than once"},
        {"block with trailing text",
         {"--block", "12x", "-o", "{dir}/out.wav"},
         2,
         "--block: '12x' is not a whole number"},
        {"block of zero", {"--block", "0", "-o", "{dir}/out.wav"}, 2, "--block: '0'"},
        {"negative tempo", {"--tempo", "-5", "-o", "{dir}/out.wav"}, 2, "--tempo: '-5'"},
        {"tempo not a number", {"--tempo", "fast", "-o", "{dir}/out.wav"}, 2, "--tempo: 'fast'"},
        {"infinite tail", {"--tail", "inf", "-o", "{dir}/out.wav"}, 2, "--tail: 'inf'"},
        {"eight bits", {"--bits", "8", "-o", "{dir}/out.wav"}, 2, "is not 16, 24 or 32"},
        {"float bits in FLAC",
         {"--bits", "32", "-o", "{dir}/out.flac"},
         2,
         "--bits 32: FLAC holds 16 or 24 bits"},
        {"unknown output extension",
         {"-o", "{dir}/out.mp3"},
         2,
         "--output: '{dir}/out.mp3' has no extension of a format written here"},
        {"several inputs with a plot",
         {"{dir}/in.wav", "{dir}/in.wav", "-o", "{dir}/sub", "--plot", "{dir}/p.png"},
         2,
         "--plot, --plot-overview and --state-out take one input"},
        {"several inputs into a file",
         {"{dir}/in.wav", "{dir}/three.wav", "--plugin", p, "-o", "{dir}/existing.wav"},
         1,
         "with several inputs -o names an existing folder"},
        {"output over the input",
         {"{dir}/in.wav", "--plugin", p, "-o", "{dir}/./in.wav"},
         2,
         "the output '{dir}/./in.wav' is the input file"},
        {"input without a frame",
         {"{dir}/empty.wav", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "'{dir}/empty.wav' holds no audio (0 frames)"},
        {"state the plug-in refuses",
         {"{dir}/in.wav", "--plugin", p, "--state-in", "{dir}/notaudio.wav", "-o", "{dir}/out.wav"},
         1,
         "the plug-in does not accept this state"},
        {"state cut short",
         {"{dir}/in.wav", "--plugin", p, "--state-in", "{dir}/cut.state", "-o", "{dir}/out.wav"},
         1,
         "state file '{dir}/cut.state': the plug-in does not accept this state"},
        {"rate too low", {"--rate", "100", "-o", "{dir}/out.wav"}, 2, "--rate: '100'"},
        {"param without value",
         {"--param", "cutoff", "-o", "{dir}/out.wav"},
         2,
         "'cutoff' is not NAME=VALUE"},
        {"param above 1",
         {"--param", "cutoff=1.5", "-o", "{dir}/out.wav"},
         2,
         "--param cutoff: '1.5' is not a number in 0..1"},
        {"rate with an input file",
         {"{dir}/in.wav", "--rate", "48000", "-o", "{dir}/out.wav"},
         2,
         "--rate applies to the built-in demo only"},
        {"one file for two outputs",
         {"-o", "{dir}/x.wav", "--plot", "{dir}/x.wav"},
         2,
         "name the same file"},
        {"overview with a program",
         {"--plot-overview", "{dir}/o.png", "--program", "1"},
         2,
         "--plot-overview renders every program"},
        // Names that only the plug-in can judge.
        {"unknown program name",
         {"{dir}/in.wav", "--plugin", p, "--program", "Nope", "-o", "{dir}/out.wav"},
         2,
         "unknown program 'Nope'; the programs are:\n  0  Clean Set Up"},
        {"program number out of range",
         {"{dir}/in.wav", "--plugin", p, "--program", "10", "-o", "{dir}/out.wav"},
         2,
         "program 10 does not exist; the programs are 0..9"},
        {"unknown parameter",
         {"{dir}/in.wav", "--plugin", p, "--param", "cutof=0.5", "-o", "{dir}/existing.wav"},
         2,
         "unknown parameter 'cutof' (did you mean 'cutoff'?); the parameters are: 'cutoff', "
         "'resonance'"},
        {"value outside the unit's range",
         {"{dir}/in.wav", "--plugin", p, "--param", "volume=40dB", "-o", "{dir}/out.wav"},
         2,
         "--param volume: '40dB' is outside -inf dB..+18.1 dB"},
        {"cutoff beyond the highest peak",
         {"{dir}/in.wav", "--plugin", p, "--param", "cutoff=30kHz", "-o", "{dir}/out.wav"},
         2,
         "--param cutoff: '30kHz' is outside"},
        {"unknown list item",
         {"{dir}/in.wav", "--plugin", p, "--param", "lfosync=1/7", "-o", "{dir}/out.wav"},
         2,
         "--param lfosync: '1/7' is not one of rate, 1/16,"},
        {"wrong unit",
         {"{dir}/in.wav", "--plugin", p, "--param", "env speed=3Hz", "-o", "{dir}/out.wav"},
         2,
         "--param envelopespeed: '3Hz' has the unit 'hz'; envelopespeed takes ms"},
        // Files.
        {"missing input",
         {"{dir}/nothere.wav", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "cannot read '{dir}/nothere.wav': no such file"},
        {"input that is no audio",
         {"{dir}/notaudio.wav", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "not a WAV, AIFF or FLAC file"},
        {"input that is a folder",
         {"{dir}/sub", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "is a folder, not an audio file"},
        {"three channels",
         {"{dir}/three.wav", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "has 3 channels; only mono and stereo files are supported"},
        {"output folder missing",
         {"{dir}/in.wav", "--plugin", p, "-o", "{dir}/no/such/folder/out.wav"},
         1,
         "cannot write '{dir}/no/such/folder/out.wav': folder"},
        {"output is a folder",
         {"{dir}/in.wav", "--plugin", p, "-o", "{dir}/folder.wav"},
         1,
         "cannot write '{dir}/folder.wav': it is a folder"},
        {"output is a pipe",
         {"{dir}/in.wav", "--plugin", p, "-o", "{dir}/pipe.wav"},
         1,
         "cannot write '{dir}/pipe.wav': not a regular file"},
        {"plot into a missing folder",
         {"{dir}/in.wav", "--plugin", p, "--plot", "{dir}/no/p.png"},
         1,
         "cannot write '{dir}/no/p.png'"},
        {"missing MIDI file",
         {"{dir}/in.wav", "--plugin", p, "--midi", "{dir}/none.mid", "-o", "{dir}/out.wav"},
         1,
         "cannot read MIDI file '{dir}/none.mid': no such file"},
        {"MIDI file that is no SMF",
         {"{dir}/in.wav", "--plugin", p, "--midi", "{dir}/notmidi.mid", "-o", "{dir}/out.wav"},
         1,
         "not a Standard MIDI File"},
        {"missing state",
         {"{dir}/in.wav", "--plugin", p, "--state-in", "{dir}/none.state", "-o", "{dir}/out.wav"},
         1,
         "cannot read state file '{dir}/none.state': no such file"},
        {"empty state",
         {"{dir}/in.wav", "--plugin", p, "--state-in", "{dir}/empty.state", "-o", "{dir}/out.wav"},
         1,
         "state file '{dir}/empty.state' is empty"},
        {"audio header claiming more than the file holds",
         {"{dir}/claims-more.wav", "--plugin", p, "-o", "{dir}/out.wav"},
         1,
         "cannot read '{dir}/claims-more.wav': damaged, it claims 536870908 frames in 108 bytes"},
        // The plug-in.
        {"plug-in missing",
         {"{dir}/in.wav", "--plugin", "{dir}/none.so", "-o", "{dir}/out.wav"},
         1,
         "cannot load the plug-in '{dir}/none.so'"},
        {"plug-in that is no shared object",
         {"{dir}/in.wav", "--plugin", "{dir}/notaudio.wav", "-o", "{dir}/out.wav"},
         1,
         "cannot load the plug-in"},
        {"shared object without entry point",
         {"{dir}/in.wav", "--plugin", "{noentry}", "-o", "{dir}/out.wav"},
         1,
         "cannot load the plug-in '{noentry}': {noentry} exports neither VSTPluginMain nor main"},
        {"plug-in from the environment",
         {"{dir}/in.wav", "-o", "{dir}/existing.wav"},
         1,
         "cannot load the plug-in '{dir}/gone.so'",
         {{"KIV_PLUGIN", "{dir}/gone.so"}}},
    };

    // Each row is a separate run of the tool against the same folder.
    for (const BadInvocation& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args;

        for (const auto& a : row.args)
            args.push_back(expand(a, dir));

        // Starts empty, so runs without their own variables add none.
        std::map<std::string, std::string> environment;

        for (const auto& [name, value] : row.environment)
            environment[name] = expand(value, dir);

        // A map from each entry name to its contents, so comparing it after the run catches a new
        // file, a removed file or a changed file, temporary ones included.
        const auto before = TestFiles::listFolder(dir.path(""));
        const ToolResult result = ToolRunner::render(args, environment);

        // stderr is printed on failure, so a wrong status shows the message the tool actually
        // gave.
        EXPECT_EQ(result.status, row.status) << result.err;
        // rfind with position 0 only matches at the start, so this checks that stderr begins with
        // the tool's name prefix.
        EXPECT_EQ(result.err.rfind("kiv-render: ", 0), 0u) << result.err;
        // The fragment is expanded too, because the messages quote the paths as they were given.
        EXPECT_NE(result.err.find(expand(row.fragment, dir)), std::string::npos) << result.err;
        // Checked for every row, including the ones where -o names existing.wav or a folder.
        EXPECT_TRUE(TestFiles::listFolder(dir.path("")) == before)
            << "the folder changed although the run failed";
    }
}
