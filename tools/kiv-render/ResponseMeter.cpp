/*
 * Measures a plug-in instance's magnitude response from its answer to a stereo impulse. If the
 * plug-in has parameters named lfointensity or envelopeintensity, they are set to 0.5 first. Half
 * a second of silence then lets the instance settle before the impulse. The 0.75 s that follow on
 * the left channel go to MagnitudeResponse::fromImpulse.
 */
#include "ResponseMeter.h"

#include <cmath>

MagnitudeResponse ResponseMeter::measure(PluginInstance& instance, double sampleRate)
{
    const std::vector<std::string> names = instance.parameterNames();

    for (const char* name : {"lfointensity", "envelopeintensity"})
        for (const auto& candidate : names)
            if (candidate == name)
                instance.setParameter(name, 0.5f);

    const auto settleFrames = static_cast<std::size_t>(std::lround(0.5 * sampleRate));
    const auto responseFrames = static_cast<std::size_t>(std::lround(0.75 * sampleRate));

    const int numChannels = 2;
    AudioClip probe;
    probe.sampleRate = sampleRate;
    // At 48 kHz this gives 24000 settle frames and 36000 response frames, with the impulse at
    // frame 24000 of both channels.
    probe.channels.assign(numChannels, std::vector<float>(settleFrames + responseFrames, 0.0f));

    for (auto& channel : probe.channels)
        channel[settleFrames] = impulseAmplitude;

    const AudioClip out = instance.render(probe, 0, nullptr);
    const std::vector<float>& left = out.channels.front();
    const std::vector<float> impulseResponse(left.begin() + static_cast<long>(settleFrames),
                                             left.end());
    return MagnitudeResponse::fromImpulse(impulseResponse, impulseAmplitude, sampleRate);
}
