// Replays, in the normal test suite, the seed corpus of each fast fuzzer and every input one of
// them ever found a fault with, through the same checks the fuzzers make: a fixed fault stays
// fixed. The state fuzzer's own replay is in StateReplayTest.cpp; the chunk fuzzer reads the
// same inputs.

#include "ChunkCheck.h"
#include "HostScript.h"
#include "RenderInputCheck.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Check = std::function<std::string(const uint8_t*, std::size_t)>;

// Every file in the named folders below the fuzz folder, in a fixed order. A folder of findings
// may not exist yet.
std::vector<juce::File> inputsIn(std::initializer_list<const char*> folders)
{
    std::vector<juce::File> inputs;
    for (const char* folder : folders)
    {
        const auto files = juce::File(KIV_FUZZ_DIR)
                               .getChildFile(folder)
                               .findChildFiles(juce::File::findFiles, false);
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [](const juce::File& f) { return f.getFileName() == "README.md"; }),
                 inputs.end());
    return inputs;
}

void replay(const std::vector<juce::File>& inputs, const Check& check)
{
    for (const auto& file : inputs)
    {
        SCOPED_TRACE(file.getParentDirectory().getFileName().toStdString() + "/" +
                     file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(check(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()), "");
    }
}
} // namespace

TEST(FuzzReplayTest, ChunkReaderKeepsItsPromisesOnTheStateCorpusAndFindings)
{
    const auto inputs = inputsIn({"corpus", "regressions"});
    ASSERT_GE(inputs.size(), 5u);
    replay(inputs, ChunkCheck::readAndCheck);
}

TEST(FuzzReplayTest, AudioPathKeepsItsPromisesOnTheHostScriptCorpusAndFindings)
{
    const auto inputs = inputsIn({"host-script/corpus", "host-script/regressions"});
    ASSERT_GE(inputs.size(), 5u);
    replay(inputs, HostScript::runAndCheck);
}

TEST(FuzzReplayTest, RenderFileReadersKeepTheirPromisesOnTheCorpusAndFindings)
{
    const auto inputs = inputsIn({"render-input/corpus", "render-input/regressions"});
    ASSERT_GE(inputs.size(), 5u);
    replay(inputs, RenderInputCheck::loadAndCheck);
}
