#pragma once

#include "FilterHandler.h"
#include "Lfo.h"
#include "Parameters.h"

#include <atomic>

// The stereo signal path: one left and one right sample per call, in place. Per call it adds a
// tiny dither, smooths the cutoff, follows the input level, ticks both LFOs (the left one offset
// from the right by lfowidth), drives the input, runs each channel through its filter section
// with the modulated cutoff, and applies the volume with a drive-dependent level correction.
//
// The two filter sections keep their state in leftFilter and rightFilter, but process runs them
// side by side in two SIMD lanes, with exactly the bits of calling leftFilter.process and then
// rightFilter.process for every sample.
//
// The processor writes the atomic fields (from any thread, relaxed) and calls setSync; process
// reads each of them once per call, that is once per run of samples. Everything is created at
// construction; process never allocates, locks or blocks (beyond what the C library's rand()
// does).
class Engine
{
public:
    explicit Engine(float sampleRate) noexcept;

    // One stereo sample in place: the same as process(left, right, 1).
    void process(float* left, float* right) noexcept;

    // A run of numSamples stereo samples in place (left[i], right[i]), with exactly the output
    // and the end state of calling process(left + i, right + i) for each i in turn while no
    // setting changes. The settings (atomic fields and params) are read once at the start of the
    // run, so a change made between two runs takes effect at the first sample of the next one;
    // the caller ends a run wherever it changes a setting or an LFO phase at a given sample
    // (a MIDI event). A change from another thread in the middle of a run is picked up by the
    // next run, which is as good as the sample at which a per-sample read would have seen it:
    // such writes are not synchronised with the audio anyway. Nothing else may touch the
    // engine's state during the call.
    void process(float* left, float* right, int numSamples) noexcept;

    // Sets both LFOs' increment from a sync mode (1 free-running at the rate control, 2..19
    // locked to bpm, anything else: rate taken as cycles per second) and the rate control 0..1.
    void setSync(int mode, float rate) noexcept;

    // What the processor does to the engine -----------------------------------------------

    // The sync mode 1..19 of a stored lfosync value: floor(18 s + 0.5) + 1. The one rule by
    // which every caller of setSync turns lfosync into a mode.
    static int syncModeFor(float lfoSync) noexcept;

    // Stores a parameter's value in params[index] and sets the working values derived from
    // it: lfoAmount and envelopeAmount (x |x| of x = 2 v - 1), volumeGain (8 v^3), inputDrive
    // (v^3), and for lforate and lfosync the LFO rate through setSync, which needs both:
    // `pairedValue` is the stored value of the other one (lfosync when setting lforate,
    // lforate when setting lfosync); every other index ignores it. `index` must be a valid
    // parameter index.
    void setParameter(int index, float value, float pairedValue) noexcept;

    // Rewrites the values that depend on the sample rate (Hz, above 0): every filter core's
    // sampleRateFactor, envelopeRate and both LFOs' sampleRate. The LFO increments follow at
    // the next setSync; the cutoff smoother keeps the rate of construction.
    void setSampleRate(float sampleRate) noexcept;

    // Puts both LFOs at one phase in table units (0..256): the right one, then the left.
    void setLfoPhase(float phase) noexcept;

    // Tempo, beats per minute; read only by setSync.
    std::atomic<float> bpm;
    FilterHandler leftFilter;
    FilterHandler rightFilter;
    // Every parameter's normalised value by index. Read here: 1 cutoff, 2 resonance,
    // 3 filtertype, 7 lfowaveform, 11 envelopespeed, 12 lfowidth.
    std::atomic<float> params[Parameters::numParameters];
    Lfo leftLfo;
    Lfo rightLfo;
    // Envelope follower output, 0..1.
    float envelopeLevel;
    // Envelope follower base time constant in samples: 100 at 44100 Hz.
    std::atomic<float> envelopeRate;
    // Output gain 0..8 (8 v^3 of volume).
    std::atomic<float> volumeGain;
    // Drive 0..1 (v^3 of inputdrive); the gain into the filter is 8 * drive + 0.3.
    std::atomic<float> inputDrive;
    // Signed modulation depths, -1..1.
    std::atomic<float> envelopeAmount;
    std::atomic<float> lfoAmount;
    // The smoothed cutoff, and the smoother's weight (1000 at 44100 Hz, about 23 ms) and
    // 1 / (weight + 1). The weight keeps the construction sample rate for the engine's life.
    float smoothedCutoff;
    float smoothingWeight;
    float smoothingScale;
};

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread must not lock");
