// libFuzzer target for the chunk reader alone: the container check, the XML input guard, the
// framework's XML parser and StateChunk, with no processor, no processing and no editor, so it
// runs many times faster than the state fuzzer and reaches far more inputs. A broken promise of
// ChunkCheck aborts, which the fuzzer records as a crash with its input.

#include "ChunkCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = ChunkCheck::readAndCheck(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "chunk check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
