#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One input of the audio-path fuzzer: a script of host actions played on one new processor,
// with the processor's promises checked after every step. The fuzzer and the replay test share
// this, so a script that once broke a promise is replayed exactly as it was found.
//
// The actions, each chosen by one byte and filled from the bytes after it (ScriptReader):
//   - process a block of any size 0..4095 with two or one channels, silence, noise, loud or
//     hostile input (NaN, infinities, denormals, raw bits) and up to 16 MIDI events of any bytes
//     at any positions, the block's sample range and far outside it;
//   - set a parameter by any index to any float;
//   - switch to any program number;
//   - change the sample rate to any double (the host's sample-rate request);
//   - change the bus layout between stereo and mono;
//   - give the processor no play head, or one that answers any position record, with every
//     field present or absent and holding any value;
//   - save the state and read it straight back, or read a state saved earlier in the script;
//   - read any bytes as a state chunk;
//   - rename a program.
//
// After every step: the current program is one of the ten. After every block: no sample leaving
// the processor is NaN or infinite, and processing allocated nothing on its thread. After every
// save: reading the saved state back keeps the current program and saving again gives the same
// bytes; a state saved earlier reads back with the program it was saved with. Returns an empty
// text when all of that holds, else the step and what went wrong.
namespace HostScript
{
std::string runAndCheck(const uint8_t* data, std::size_t size);
} // namespace HostScript
