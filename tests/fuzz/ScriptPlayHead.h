/*
 * A juce::AudioPlayHead whose answer comes from a ScriptReader. readFrom consumes bytes to decide
 * whether there is a position and which of its optional fields are filled. getPosition then hands
 * back that stored position, or nothing. Until readFrom runs, hasPosition is false and the play
 * head answers nothing.
 */
#pragma once

#include "ScriptReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A host play head that answers what the script says: no position at all, or a position whose
// every field is present or absent and holds any value, the nonsense a broken host might send
// included (NaN tempo, negative time signatures, infinite song positions).
class ScriptPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
        {
            return juce::nullopt;
        }
        return position;
    }

    void readFrom(ScriptReader& script)
    {
        // Byte values that are multiples of 8 give no position, so a script that has run out of
        // bytes (every read answers 0) gets none; byte 1 gives one.
        hasPosition = script.byte() % 8 != 0;
        // Bits 0 to 10 pick the fields below and the upper five are ignored; on a little-endian
        // machine the bytes 0x21, 0x00 give 0x0021, bits 0 and 5, so tempo and PPQ position.
        const uint32_t present = script.raw<uint16_t>();
        const auto has = [present](int field) { return (present >> field & 1u) != 0; };
        // Reset first so that no field from an earlier read survives into this position.
        position = PositionInfo();
        if (has(0))
        {
            position.setBpm(script.anyDouble());
        }
        if (has(1))
        {
            // Arguments in a braced initialiser are evaluated left to right, so the numerator
            // always takes the earlier bytes; the loop points below rely on the same rule.
            position.setTimeSignature(TimeSignature{script.anyInt(), script.anyInt()});
        }
        if (has(2))
        {
            position.setTimeInSamples(script.raw<int64_t>());
        }
        if (has(3))
        {
            position.setTimeInSeconds(script.anyDouble());
        }
        if (has(4))
        {
            position.setEditOriginTime(script.anyDouble());
        }
        if (has(5))
        {
            position.setPpqPosition(script.anyDouble());
        }
        if (has(6))
        {
            position.setPpqPositionOfLastBarStart(script.anyDouble());
        }
        if (has(7))
        {
            // The drop and pull-down byte is read before the base rate, so a script holds that
            // byte first.
            const auto bits = script.byte();
            position.setFrameRate(FrameRate()
                                      .withBaseRate(script.anyInt())
                                      .withDrop((bits & 1) != 0)
                                      .withPullDown((bits & 2) != 0));
        }
        if (has(8))
        {
            position.setBarCount(script.raw<int64_t>());
        }
        if (has(9))
        {
            position.setLoopPoints(LoopPoints{script.anyDouble(), script.anyDouble()});
        }
        if (has(10))
        {
            position.setHostTimeNs(script.raw<uint64_t>());
        }
        const auto flags = script.byte();
        position.setIsPlaying((flags & 1) != 0);
        position.setIsRecording((flags & 2) != 0);
        position.setIsLooping((flags & 4) != 0);
    }

    bool hasPosition = false;
    PositionInfo position;
};
