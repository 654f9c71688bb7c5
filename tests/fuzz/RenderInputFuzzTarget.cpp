// libFuzzer target for kiv-render's file readers: every input is written to a file and read as
// audio and as MIDI through the tool's own loaders (see RenderInputCheck.h). A broken promise
// aborts, which the fuzzer records as a crash with its input.

#include "RenderInputCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = RenderInputCheck::loadAndCheck(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "render input check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
