#pragma once

#include "Engine.h"
#include "Parameters.h"
#include "ReferenceEngine.h"

// One complete set of parameter values (normalised, by parameter index), applied to an engine the
// way the processor applies a program: through the engine's own setParameter, in index order.
struct ProgramSettings
{
    static constexpr int numValues = Parameters::numParameters;
    float values[numValues] = {};

    void applyTo(Engine& engine) const
    {
        for (int i = 0; i < numValues; ++i)
        {
            engine.setParameter(i, values[i], pairedValue(i));
        }
    }

    // The plain reference takes the values and the gains and depths that the engine derives
    // from them, and works out its LFO rate with its own setSync.
    void applyTo(ReferenceEngine& reference) const
    {
        Engine engine(reference.leftLfo.sampleRate.load());
        applyTo(engine);
        for (int i = 0; i < numValues; ++i)
        {
            reference.params[i] = engine.params[i].load();
        }
        reference.lfoAmount = engine.lfoAmount.load();
        reference.volumeGain = engine.volumeGain.load();
        reference.inputDrive = engine.inputDrive.load();
        reference.envelopeAmount = engine.envelopeAmount.load();
        reference.setSync(Engine::syncModeFor(values[Parameters::lfoSync]),
                          values[Parameters::lfoRate]);
    }

    // The other half of the lforate/lfosync pair, which Engine::setParameter needs for either.
    float pairedValue(int index) const
    {
        return index == Parameters::lfoRate   ? values[Parameters::lfoSync]
               : index == Parameters::lfoSync ? values[Parameters::lfoRate]
                                              : 0.0f;
    }

    // The ten factory programs, with filtertype, lfosync and lfowaveform converted from their
    // stored whole numbers to 0..1 as the state reader does.
    static ProgramSettings factory(int slot);
    static constexpr int numFactoryPrograms = 10;
};
