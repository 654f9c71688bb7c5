#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One input of the chunk reader's fast fuzzer: the container check, the XML input guard, the
// framework's parser and the reader, with no processor around them. It takes the same inputs as
// the state fuzzer (see StateCheck.h), so both share one corpus.
namespace ChunkCheck
{
// An input that starts with the container's magic ("VC2!") is read as it is; any other input is
// taken as the XML text and wrapped into a well-formed container first.
//
// If StateChunk::read accepts it:
//   - at most ten programs were read, every value it holds is finite, and only controllers
//     1..254 were named;
//   - write() gives a well-formed container, which read() accepts with all ten programs, the
//     same current program, names, values (bit for bit) and controller bindings, and so
//     writes the same bytes again.
// Returns an empty text when all of that holds (or the input was refused), else what went wrong.
std::string readAndCheck(const uint8_t* data, std::size_t size);
} // namespace ChunkCheck
