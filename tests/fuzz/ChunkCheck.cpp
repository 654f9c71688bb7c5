/*
 * Checks what the chunk reader promises about one fuzz input, with no processor involved.
 * readAndCheck wraps or passes the bytes through StateContainer::chunkOf and reads them into a
 * StateChunk, then checks the content with contentProblem. It then writes the chunk out, runs the
 * written container through StateContainer::problemOf, reads it into a second StateChunk and
 * compares the two with roundTripProblem. The first non-empty text ends the check, and input the
 * reader refuses gives an empty text.
 */
#include "ChunkCheck.h"

#include "StateChunk.h"
#include "StateContainer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Only parameters marked as stored are compared after the round trip.
bool isStored(int index)
{
    return Parameters::table[index].isStored;
}

// Checks three things about a chunk that read accepted: the program count lies within
// 0..numPrograms, every value in the programs read is finite, and no binding was read for
// controller 0. Only the first numProgramsRead programs are examined.
std::string contentProblem(const StateChunk& chunk)
{
    if (chunk.numProgramsRead < 0 || chunk.numProgramsRead > StateChunk::numPrograms)
    {
        return std::to_string(chunk.numProgramsRead) + " programs read";
    }
    for (int p = 0; p < chunk.numProgramsRead; ++p)
    {
        for (int i = 0; i < Parameters::numParameters; ++i)
        {
            if (!std::isfinite(chunk.programs[p].values[i]))
            {
                return "program " + std::to_string(p) + " read a non-finite value for " +
                       std::to_string(i);
            }
        }
    }
    if (chunk.controllerRead[0])
    {
        return "controller 0 was read";
    }
    return {};
}

// Everything the written chunk carries must come back from it exactly.
std::string roundTripProblem(const StateChunk& first, const StateChunk& again)
{
    // The written chunk must give back all numPrograms programs, whatever count the input had.
    if (again.numProgramsRead != StateChunk::numPrograms)
    {
        return "the written chunk gave " + std::to_string(again.numProgramsRead) + " programs";
    }
    if (again.currentProgram != first.currentProgram)
    {
        return "current program " + std::to_string(first.currentProgram) + " came back as " +
               std::to_string(again.currentProgram);
    }
    for (int p = 0; p < StateChunk::numPrograms; ++p)
    {
        const auto& a = first.programs[p];
        const auto& b = again.programs[p];
        if (a.name != b.name)
        {
            return "the name of program " + std::to_string(p) + " came back as another text";
        }
        for (int i = 0; i < Parameters::numParameters; ++i)
        {
            // The values are compared by their bits rather than with ==, so 0.0 and -0.0 count as
            // different.
            if (isStored(i) && std::memcmp(&a.values[i], &b.values[i], sizeof(float)) != 0)
            {
                return "program " + std::to_string(p) + " parameter " + std::to_string(i) + ": " +
                       std::to_string(a.values[i]) + " came back as " + std::to_string(b.values[i]);
            }
        }
    }
    // Controller 0 is skipped because contentProblem already refuses it. A controller counts as
    // bound when its entry in the first chunk is non-zero, and the second read must report it read
    // exactly then, with the same entry. For example, first.controllerMap[7] = 3 needs
    // again.controllerRead[7] true and again.controllerMap[7] equal to 3.
    for (int c = 1; c < StateChunk::numControllers; ++c)
    {
        const bool bound = first.controllerMap[c] != 0;
        if (again.controllerRead[c] != bound || again.controllerMap[c] != first.controllerMap[c])
        {
            return "the binding of controller " + std::to_string(c) + " did not come back";
        }
    }
    return {};
}
} // namespace

namespace ChunkCheck
{
std::string readAndCheck(const uint8_t* data, std::size_t size)
{
    // Input is refused when the input plus a container header and one more byte would no longer
    // fit the int size that read takes. Such input gives an empty text, not a fault.
    if (size > static_cast<std::size_t>(INT_MAX) - StateContainer::headerSize - 1)
    {
        return {};
    }
    const auto chunk = StateContainer::chunkOf(data, size);
    StateChunk first;
    // A refused chunk is no fault of the reader.
    if (!first.read(chunk.data(), static_cast<int>(chunk.size())))
    {
        return {};
    }
    if (auto problem = contentProblem(first); !problem.empty())
    {
        return "after reading the input: " + problem;
    }

    juce::MemoryBlock written;
    first.write(written);
    // The written bytes must pass the same container check as the reader's input, and its message
    // is returned unchanged.
    if (auto problem = StateContainer::problemOf(static_cast<const uint8_t*>(written.getData()),
                                                 written.getSize());
        !problem.empty())
    {
        return problem;
    }
    StateChunk again;
    if (!again.read(written.getData(), static_cast<int>(written.getSize())))
    {
        return "the written chunk was refused";
    }
    // write() reads nothing but what roundTripProblem compares, so equal content also writes
    // the same bytes again; the state fuzzer checks that through the processor.
    if (auto problem = roundTripProblem(first, again); !problem.empty())
    {
        return "reading the written chunk back: " + problem;
    }
    return {};
}
} // namespace ChunkCheck
