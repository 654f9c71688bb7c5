/*
 * Listens to the owning processor from construction to destruction and, on a program-change notice
 * under the VST3 or LV2 client, reports each parameter's current value through the stored
 * callback.
 */
#include "HostValueMirror.h"

#include <utility>

HostValueMirror::HostValueMirror(juce::AudioProcessor& processor, Report report)
    : owner(processor), reportValue(std::move(report))
{
    owner.addListener(this);
}

HostValueMirror::~HostValueMirror()
{
    owner.removeListener(this);
}

void HostValueMirror::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    const auto client = owner.wrapperType;
    const bool hostKeepsItsOwnCopy = client == juce::AudioProcessor::wrapperType_VST3 ||
                                     client == juce::AudioProcessor::wrapperType_LV2;
    if (!details.programChanged || !hostKeepsItsOwnCopy)
        return;

    // The index-based getter is deprecated, so its warning is silenced only around this loop.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < owner.getNumParameters(); ++i)
        reportValue(i, owner.getParameter(i));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
