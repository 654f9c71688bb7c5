// libFuzzer target for the whole audio path: every input is a script of host actions played on
// a new processor (see HostScript.h). A broken promise aborts, which the fuzzer records as a
// crash with its input.

#include "HostScript.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processor starts a message-thread timer; the framework is initialised once and never
    // shut down, since the fuzzer ends the process with exit().
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = HostScript::runAndCheck(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "host script check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
