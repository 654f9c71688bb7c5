#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One input of kiv-render's file-reader fuzzer: the bytes are written to a file, which is then
// read as kiv-render reads its inputs, through the tool's own loaders: as audio
// (AudioFileLoader, the framework's WAV, AIFF and FLAC readers) and as MIDI (MidiSchedule, the
// framework's MIDI file reader). State files need no reader of the tool's own: their bytes go to
// the plug-in unchanged, whose reader the chunk and state fuzzers cover.
//
// Each loader either accepts the file with a sane result (audio: one or two channels of equal
// length within the frame limit, a positive finite rate; MIDI: events in frame order) or refuses
// it with a message. Returns an empty text when that holds, else what went wrong.
namespace RenderInputCheck
{
// The longest audio file accepted, in frames, as the tool allows it with its longest tail.
std::size_t maxFrames();

std::string loadAndCheck(const uint8_t* data, std::size_t size);
} // namespace RenderInputCheck
