// State chunks handed to the plug-in through effSetChunk: chunks in the older program format,
// and damaged or hostile ones, which must leave the instance alive and its state as it was.

#include "PluginFixture.h"
#include "StateContainer.h"

#include <string>
#include <vector>

namespace
{
// Parameter count that allParameters reads, indices 0 through 14; the hostile-chunk test compares
// all of them before and after each chunk.
constexpr int numParams = 15;

using StateContainer::wrap;

// Concatenates piece count times; a count of zero or less gives an empty string. With "<a>" and
// 300000 it yields 900000 characters of unclosed tags.
std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += piece;
    }
    return text;
}
} // namespace

class HostStateChunkTest : public PluginFixture
{
protected:
    // Snapshot of every parameter value in index order, so that two snapshots compare with one
    // equality.
    std::vector<float> allParameters()
    {
        std::vector<float> values;
        for (int i = 0; i < numParams; ++i)
        {
            values.push_back(host->getParameter(i));
        }
        return values;
    }
};

TEST_F(HostStateChunkTest, OlderProgramsAreConvertedAndBothChunkKindsReplaceTheWholeBank)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<kiv curprogram=\"1\" version=\"1\"><programs>"
                             "<program programname=\"Old\" version=\"1.08\" filtertype=\"3\" "
                             "lfosync=\"10\" lfowaveform=\"4\" cutoff=\"0.25\"/>"
                             "<program programname=\"New\" version=\"1.1\" filtertype=\"0.2\" "
                             "lfosync=\"0.5\" lfowaveform=\"0.5\" cutoff=\"0.75\"/>"
                             "</programs><midimap/></kiv>";
    // Runs the same chunk once as a bank and once as a single program; both must replace all
    // programs alike.
    for (bool asSingleProgram : {false, true})
    {
        SCOPED_TRACE(asSingleProgram ? "as program" : "as bank");
        // Starting on program 6 means a current program of 1 afterwards can only come from the
        // chunk's curprogram.
        host->setProgram(6);
        host->setChunk(wrap(text), asSingleProgram);
        EXPECT_EQ(host->program(), 1);
        EXPECT_EQ(host->currentProgramName(), "New");
        EXPECT_EQ(host->getParameter(1), 0.75f);
        // The newer program's filtertype of 0.2 is kept as it is, with no conversion.
        EXPECT_EQ(host->getParameter(3), 0.2f);

        host->setProgram(0);
        EXPECT_EQ(host->programName(0), "Old");
        // The older program's stored numbers are converted: filtertype 3 reads as 2/5, lfosync 10
        // as 9/18, lfowaveform 4 as 3/6, each value less one over a fixed denominator.
        EXPECT_EQ(host->getParameter(3), 2.0f / 5.0f);
        EXPECT_EQ(host->getParameter(6), 9.0f / 18.0f);
        EXPECT_EQ(host->getParameter(7), 3.0f / 6.0f);
        // Programs the chunk does not hold keep the factory ones.
        EXPECT_EQ(host->programName(9), "Lfo Reso  1/1 BP");
    }
}

TEST_F(HostStateChunkTest, HostileChunksLeaveTheInstanceWorkingAndItsStateAsItWas)
{
    // Nesting deep enough to exhaust a recursive parser, used bare and inside an entity reference.
    const std::string deep = repeat("<a>", 300000);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"shorter than the header", std::vector<uint8_t>{'V', 'C', '2', '!', 1}},
        {"wrong magic",
         std::vector<uint8_t>{'V', 'C', '3', '!', 5, 0, 0, 0, '<', 'k', 'i', 'v', '/', '>', 0}},
        {"negative length", wrap("<kiv curprogram=\"2\"/>", -1)},
        {"truncated text", wrap("<kiv curprogram=\"2\"><programs><program cutof", 30)},
        {"not XML", wrap("\xff\xfe garbage \x01\x02")},
        {"another root", wrap("<state curprogram=\"2\"/>")},
        {"deep nesting", wrap("<kiv curprogram=\"2\">" + deep)},
        {"nesting smuggled in a reference", wrap("<kiv curprogram=\"2\">&" + deep + ";</kiv>")},
        {"reference cut off at the end", wrap("<kiv curprogram=\"2\" x=\"&#x")},
    };

    // A program other than the default and an edited parameter make any reset by a bad chunk show
    // up in the snapshots.
    host->setProgram(5);
    host->setParameter(1, 0.4f);
    const auto stateBefore = host->getChunk();
    const auto valuesBefore = allParameters();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every row is sent as a bank chunk.
        host->setChunk(row.bytes, false);
        // A chunk that is not ours changes nothing, the program number included: the host
        // goes on showing the program that plays, and its edits land there.
        EXPECT_EQ(host->program(), 5);
        EXPECT_EQ(host->currentProgramName(), host->programName(5));
        EXPECT_EQ(host->getChunk(), stateBefore);
        EXPECT_EQ(allParameters(), valuesBefore);

        // And it still processes.
        const std::vector<float> input = sine(440.0, 2048, 0.5f);
        std::vector<float> left = input;
        std::vector<float> right = input;
        host->processStereo(left, right, blockSize);
        // A changed signal shows the filter still runs, and a finite RMS rules out NaN or infinite
        // output.
        EXPECT_NE(left, input);
        EXPECT_TRUE(std::isfinite(rms(left)));
    }
}
