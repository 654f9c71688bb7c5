#pragma once

#include "HostValueMirror.h"
#include "KivCore.h"

// The processor as the format clients create it. It adds what only the built
// plug-in knows: its identity. A VST2 host that asks the vendor-specific question
// for the plug-in's 16-byte class identifier ('stCA' or 'stCa' with 'FUID')
// gets the identifier derived from the unique ID and the effect name, so a
// host can match this VST2 plug-in to saved projects that name it that way.
// Under the VST3 and LV2 clients it keeps the host's copy of the values in
// step after program switches (HostValueMirror).
class KivPlugin final : public KivCore, public juce::VSTCallbackHandler
{
public:
    KivPlugin() = default;

    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32 index,
                                                          juce::pointer_sized_int value, void* ptr,
                                                          float opt) override;

    // The parameter's stable identifier, "param" and its index ("param0" to
    // "param14"): the LV2 build names each parameter by it in its Turtle files
    // and hosts store it in their sessions, so it never changes. (The
    // framework's default, the bare index, is no valid Turtle name; the VST2
    // and VST3 builds address parameters by index.)
    juce::String getParameterID(int index) override;

    // The identifier: the characters V, S, T, the four characters of the
    // unique ID from its most significant byte, and the first nine characters
    // of the effect name with ASCII capitals made small (zero bytes where the
    // name is shorter).
    static void writeClassIdentifier(juce::uint8 (&identifier)[16]);

private:
    HostValueMirror hostValueMirror{*this, [this](int index, float value)
                                    { sendParamChangeMessageToListeners(index, value); }};
};
