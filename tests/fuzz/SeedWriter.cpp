// Writes the seeds of the fuzzers' corpora that come from the code itself, below the fuzz
// folder given on the command line:
//
//   corpus/               the state fuzzers' seeds: the factory bank's text (old-format programs
//                         with layout whitespace), each factory program alone in a bank of its
//                         own, the state of a new instance with each program current, and the
//                         states of instances edited the way users and hosts edit them (renamed
//                         programs with characters that need escaping, out-of-range values,
//                         learned controllers, every program changed). The hand-written seeds
//                         and the chunks saved by hosts sit beside them.
//   host-script/corpus/   scripts of host actions for the audio-path fuzzer (HostScript.h).
//   render-input/corpus/  small audio files in every format and layout kiv-render reads, and
//                         MIDI files of both time divisions, for its file-reader fuzzer.
//
//   kiv_fuzz_seeds tests/fuzz

#include "FactoryBank.h"
#include "KivCore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Saves the core's state exactly as a host would receive it, replacing any file already there;
// returns false if the file cannot be written.
bool writeState(KivCore& core, const juce::File& file)
{
    juce::MemoryBlock state;
    core.getStateInformation(state);
    return file.replaceWithData(state.getData(), state.getSize());
}

// Turns MIDI learn on and moves the target parameter. It then runs a silent 16-frame stereo block
// through processBlock, carrying the controller with value 64 on channel 1 at frame 3. Finally it
// turns learn off again, so the controller message reaches the core as part of that block while
// learn is on.
void learnController(KivCore& core, int controller, int parameter, float value)
{
    core.setParameter(Parameters::midiLearn, 1.0f);
    core.setParameter(parameter, value);
    juce::AudioBuffer<float> buffer(2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, 64), 3);
    core.processBlock(buffer, midi);
    core.setParameter(Parameters::midiLearn, 0.0f);
}

// Each write is folded in as `write && written`, so a failed file never stops the later files from
// being attempted; the result is false if any of them failed.
bool writeStateSeeds(const juce::File& folder)
{
    bool written = folder.getChildFile("factory-bank.xml")
                       .replaceWithData(FactoryBank::text(), FactoryBank::sizeInBytes());

    // Each factory program on its own, as the bank's text holds it.
    const auto bank = juce::XmlDocument::parse(juce::String(FactoryBank::text()));
    int number = 0;
    // Each program element is copied as the bank text holds it and wrapped in a kiv root with
    // curprogram 0 and an empty midimap, giving a bank of one program per seed.
    for (auto* program : bank->getChildByName("programs")->getChildIterator())
    {
        juce::XmlElement root("kiv");
        root.setAttribute("curprogram", 0);
        auto* programs = root.createNewChildElement("programs");
        programs->addChildElement(new juce::XmlElement(*program));
        root.createNewChildElement("midimap");
        written = folder.getChildFile("factory-program-" + juce::String(number++) + ".xml")
                      .replaceWithText(root.toString()) &&
                  written;
    }
    // A new core for each program, so the only difference between these seeds is which program is
    // current; program 0 gets the plain name new-instance.chunk.
    for (int program = 0; program < KivCore::numPrograms; ++program)
    {
        KivCore fresh;
        fresh.setCurrentProgram(program);
        const auto name = program == 0 ? juce::String("new-instance.chunk")
                                       : "new-instance-program-" + juce::String(program) + ".chunk";
        written = writeState(fresh, folder.getChildFile(name)) && written;
    }
    {
        KivCore edited;
        // The name mixes XML specials (&, <, >, both quotes), multi-byte UTF-8, and tab, newline
        // and carriage-return characters; program 4 then gets an empty name and program 9 one of
        // 200 characters.
        edited.changeProgramName(
            1, juce::String::fromUTF8(
                   "Amp & <Bass> \"quoted\" 'x' Caf\xc3\xa9 \xe2\x82\xac\ttab\nline\r"));
        edited.changeProgramName(4, "");
        edited.changeProgramName(9, juce::String::repeatedString("long ", 40));
        edited.setCurrentProgram(6);
        // Values outside 0..1: 7, -5, 1e30, and 1e-40, which lies below the smallest normal float
        // and so is held as a denormal.
        edited.setParameter(1, 7.0f);
        edited.setParameter(2, -5.0f);
        edited.setParameter(8, 1e30f);
        edited.setParameter(11, 1e-40f);
        edited.setParameter(6, 0.5f);
        // Three learned bindings, one of them on controller 127, the highest 7-bit controller
        // number.
        learnController(edited, 74, 1, 0.3f);
        learnController(edited, 1, 14, 1.0f);
        learnController(edited, 127, 12, 0.0f);
        written = writeState(edited, folder.getChildFile("edited-instance.chunk")) && written;
    }
    {
        // Every program moved away from the factory, each parameter to its own value, and a
        // controller bound to every parameter.
        KivCore everyProgram;
        for (int program = 0; program < KivCore::numPrograms; ++program)
        {
            everyProgram.setCurrentProgram(program);
            everyProgram.changeProgramName(program, "User " + juce::String(program));
            // Parameter 0 and midiLearn, which learnController switches, are left alone. The rest
            // get ((program * 7 + parameter) % 11) / 10, a tenth-step value in 0..1 that differs
            // between neighbouring parameters. For example, program 2, parameter 3 gives 17 % 11 =
            // 6, so 0.6.
            for (int parameter = 1; parameter < Parameters::numParameters; ++parameter)
            {
                if (parameter != Parameters::midiLearn)
                {
                    everyProgram.setParameter(parameter,
                                              (float)((program * 7 + parameter) % 11) / 10.0f);
                }
            }
        }
        for (int parameter = 1; parameter < Parameters::numParameters; ++parameter)
        {
            // Controller number 20 + parameter, so parameter 1 is paired with controller 21 and
            // each parameter with a number of its own.
            learnController(everyProgram, 20 + parameter, parameter, 0.5f);
        }
        // The saved state names program 3 as current rather than the last program edited.
        everyProgram.setCurrentProgram(3);
        written =
            writeState(everyProgram, folder.getChildFile("every-program-edited.chunk")) && written;
    }
    return written;
}

// Writes host scripts in the byte form ScriptReader reads.
class ScriptWriter
{
public:
    // Each action is written as its one-byte number, from 0 for process to 9 for renameProgram, so
    // reordering the enumerators changes the bytes of every script seed.
    enum Action
    {
        process,
        setParameter,
        setProgram,
        setSampleRate,
        setLayout,
        setPlayHead,
        saveAndReadBack,
        readEarlierState,
        readBytesAsState,
        renameProgram
    };

    ScriptWriter& action(Action a) { return byte(static_cast<uint8_t>(a)); }
    ScriptWriter& byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    // A two-byte range (more than 256 values).
    ScriptWriter& wide(int value) { return byte(static_cast<uint8_t>(value >> 8)).byte(value); }
    // anyInt() for -16..111.
    ScriptWriter& smallInt(int value) { return byte(static_cast<uint8_t>(value + 16)); }
    // anyFloat() on its 0..1 grid of 111 steps, or one of its special values by number.
    ScriptWriter& gridFloat(float value) { return byte(static_cast<uint8_t>(16 + value * 111.0f)); }
    // A selector below 16 picks an entry of anyFloat's special table directly; for example, 5 is
    // NaN.
    ScriptWriter& specialFloat(int number) { return byte(static_cast<uint8_t>(number)); }
    // anyDouble()'s special values by number: 1 is 44100, 2 48000, 11 NaN, 17 120, 18 0.25.
    ScriptWriter& specialDouble(int number) { return byte(static_cast<uint8_t>(number)); }

    // A block of noise (kind 1) with the given MIDI events: status, data, data, position.
    ScriptWriter& block(int numSamples, std::vector<std::array<int, 4>> events = {}, int kind = 1)
    {
        // Action byte, then the block length in two bytes (high first), the kind, and a fixed byte
        // 7.
        action(process).wide(numSamples).byte(static_cast<uint8_t>(kind)).byte(7);
        byte(static_cast<uint8_t>(events.size()));
        for (const auto& e : events)
        {
            byte(2).byte(0); // three bytes, taken as they are
            byte(static_cast<uint8_t>(e[0])).byte(static_cast<uint8_t>(e[1]));
            byte(static_cast<uint8_t>(e[2]));
            // Positions are written as ScriptReader::inRange(0, numSamples - 1) takes them: one
            // byte for blocks of up to 256 frames, two bytes beyond that. A 64-frame block uses
            // one byte per position, a 511-frame block two.
            if (numSamples - 1 > 255)
            {
                wide(e[3]);
            }
            else
            {
                byte(static_cast<uint8_t>(e[3]));
            }
        }
        return *this;
    }

    ScriptWriter& parameter(int index, float value)
    {
        // The index goes through anyInt's small range and the value onto anyFloat's grid, so 0.7
        // becomes 16 + 77.7, truncated to byte 93, and is read back as 77 / 111, about 0.694.
        return action(setParameter).smallInt(index).gridFloat(value);
    }

    bool writeTo(const juce::File& file) const
    {
        return file.replaceWithData(bytes.data(), bytes.size());
    }

private:
    std::vector<uint8_t> bytes;
};

// Writes five host scripts; as in writeStateSeeds, every file is attempted and any failure makes
// the result false.
bool writeHostScriptSeeds(const juce::File& folder)
{
    using S = ScriptWriter;
    bool written = true;
    const auto save = [&](const ScriptWriter& script, const char* name)
    { written = script.writeTo(folder.getChildFile(name)) && written; };

    // Block lengths of one frame, an odd size, sizes just below powers of two, zero, and a plain
    // 64.
    save(S().block(1).block(7).block(511).block(4095).block(0).block(64), "odd-block-sizes");
    // Learn mode is on before controller 74 and a note arrive on channel 5 (0xb4, 0x94). The
    // trigger block then sends controller 74 again at frame 63, the last frame of its 64-frame
    // block, before the state is saved and read back.
    save(S().parameter(Parameters::midiLearn, 1.0f)
             .parameter(Parameters::cutoff, 0.7f)
             .block(64, {{0xb4, 74, 64, 10}, {0x94, 60, 100, 20}, {0xb0, 74, 0, 20}})
             .parameter(Parameters::midiTrigger, 1.0f)
             .block(64, {{0x90, 60, 100, 5}, {0xb0, 74, 127, 63}})
             .action(S::saveAndReadBack),
         "learn-control-and-trigger");
    // 3/18 lands on grid step 18 and is read back as 18/111. After the first byte, the play-head
    // bytes follow ScriptPlayHead::readFrom: 1 for a position, the field mask 0x21, special
    // doubles 17 (120) for the tempo and then 18 (0.25) for the PPQ position, and flags 1.
    save(S().parameter(Parameters::lfoSync, 3.0f / 18.0f)
             .action(S::setPlayHead)
             .byte(1) // a play head that answers
             .byte(1) // with a position
             .byte(0x21)
             .byte(0x00) // tempo and song position present
             .specialDouble(17)
             .specialDouble(18)
             .byte(1) // playing
             .block(256)
             .block(256)
             .block(256),
         "tempo-locked-lfo");
    // Rates 48000, 96000, 0, NaN and 8000, given by their number in anyDouble's special table;
    // each is followed by a two-byte value and a 100-frame block.
    save(S().action(S::setSampleRate)
             .specialDouble(2)
             .wide(512)
             .block(100)
             .action(S::setSampleRate)
             .specialDouble(3)
             .wide(512)
             .block(100)
             .action(S::setSampleRate)
             .specialDouble(0)
             .wide(0)
             .block(100)
             .action(S::setSampleRate)
             .specialDouble(11)
             .wide(64)
             .block(100)
             .action(S::setSampleRate)
             .specialDouble(5)
             .wide(64)
             .block(100),
         "sample-rate-changes");
    save(S().action(S::setLayout).byte(1).block(300).action(S::setLayout).byte(0).block(300),
         "mono-then-stereo");
    {
        S script;
        // Visits every program with a short block each, then saves and reads back. Next it renames
        // program 2 with five bytes that include XML specials and a lone 0xe9, which is not valid
        // UTF-8 there. Finally it switches programs and feeds an earlier state and a few bytes in
        // as states.
        for (int program = 0; program < KivCore::numPrograms; ++program)
        {
            script.action(S::setProgram).smallInt(program).block(32);
        }
        script.action(S::saveAndReadBack)
            .action(S::renameProgram)
            .smallInt(2)
            .byte(5)
            .byte('A')
            .byte('&')
            .byte('<')
            .byte(0xe9)
            .byte('"')
            .action(S::setProgram)
            .smallInt(7)
            .action(S::readEarlierState)
            .action(S::readBytesAsState)
            .wide(5)
            .byte(1)
            .byte('<')
            .byte('k')
            .byte('i')
            .byte('v')
            .byte('>')
            .block(32);
        save(script, "programs-and-state");
    }
    return written;
}

// Channel ch is a sine at 0.3 × (ch + 1) radians per frame with amplitude 0.5, so the channels of
// a stereo file differ and no sample reaches full scale.
juce::AudioBuffer<float> testTone(int numChannels, int numFrames)
{
    juce::AudioBuffer<float> audio(numChannels, numFrames);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            audio.setSample(ch, i, 0.5f * std::sin(0.3f * (float)i * (float)(ch + 1)));
        }
    }
    return audio;
}

bool writeAudio(juce::AudioFormat& format, const juce::File& file, int numChannels, int bits,
                double rate)
{
    // Deleted first because juce::FileOutputStream appends to an existing file, so a rerun would
    // otherwise grow the seed.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (stream->failedToOpen())
    {
        return false;
    }
    // On success the writer owns the stream, so the unique_ptr lets go of it only then; when no
    // writer is made, the stream is still freed here.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), rate, (unsigned int)numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        return false;
    }
    stream.release();
    // 48 frames keep every audio seed small.
    const auto audio = testTone(numChannels, 48);
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// One note, a controller, a pitch bend on channel 2 and a short SysEx, at times 0 to 60. A
// division above 0 sets ticks per quarter note; anything else selects SMPTE timing at 25 frames
// per second with 40 subdivisions.
bool writeMidi(const juce::File& file, short division, bool twoTracks)
{
    juce::MidiMessageSequence notes;
    notes.addEvent(juce::MidiMessage::controllerEvent(1, 74, 64), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 12);
    notes.addEvent(juce::MidiMessage::noteOff(1, 60), 48);
    notes.addEvent(juce::MidiMessage::pitchWheel(2, 9000), 50);
    const juce::uint8 sysex[] = {0x7e, 0x7f, 0x09, 0x01};
    notes.addEvent(juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex)), 60);
    juce::MidiFile midi;
    if (division > 0)
    {
        midi.setTicksPerQuarterNote(division);
    }
    else
    {
        midi.setSmpteTimeFormat(25, 40);
    }
    // The tempo and 3/4 time-signature track is added first, which makes it the track ahead of the
    // notes.
    if (twoTracks)
    {
        juce::MidiMessageSequence tempo;
        tempo.addEvent(juce::MidiMessage::tempoMetaEvent(400000), 0);
        tempo.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4), 0);
        midi.addTrack(tempo);
    }
    midi.addTrack(notes);
    // Deleted before writing for the same reason as in writeAudio: the stream would append.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    return !stream.failedToOpen() && midi.writeTo(stream);
}

// Seven audio files across WAV, AIFF and FLAC, covering mono and stereo, 16-, 24- and 32-bit
// samples and four rates. Three MIDI files follow: 96 and 480 ticks per quarter note and, through
// -1, SMPTE timing.
bool writeRenderInputSeeds(const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    bool written = writeAudio(wav, folder.getChildFile("stereo-16.wav"), 2, 16, 44100.0);
    written = writeAudio(wav, folder.getChildFile("mono-24.wav"), 1, 24, 48000.0) && written;
    written = writeAudio(wav, folder.getChildFile("stereo-float.wav"), 2, 32, 96000.0) && written;
    written = writeAudio(aiff, folder.getChildFile("stereo-16.aiff"), 2, 16, 44100.0) && written;
    written = writeAudio(aiff, folder.getChildFile("mono-24.aiff"), 1, 24, 22050.0) && written;
    written = writeAudio(flac, folder.getChildFile("stereo-16.flac"), 2, 16, 44100.0) && written;
    written = writeAudio(flac, folder.getChildFile("mono-24.flac"), 1, 24, 48000.0) && written;
    written = writeMidi(folder.getChildFile("one-track.mid"), 96, false) && written;
    written = writeMidi(folder.getChildFile("tempo-and-notes.mid"), 480, true) && written;
    written = writeMidi(folder.getChildFile("smpte.mid"), -1, false) && written;
    return written;
}

bool prepared(const juce::File& folder)
{
    // createDirectory also succeeds when the folder already exists, so the writer can be rerun
    // over an existing corpus.
    return folder.createDirectory().wasOk();
}
} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 when a folder or seed cannot be written, 0 otherwise.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kiv_fuzz_seeds <fuzz folder>\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File fuzz = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const auto state = fuzz.getChildFile("corpus");
    const auto scripts = fuzz.getChildFile("host-script/corpus");
    const auto renderInputs = fuzz.getChildFile("render-input/corpus");
    if (!prepared(state) || !prepared(scripts) || !prepared(renderInputs))
    {
        std::fprintf(stderr, "kiv_fuzz_seeds: cannot create the corpus folders in %s\n", argv[1]);
        return 1;
    }
    // Unlike inside the writers, && short-circuits here: once one group of seeds fails, the later
    // groups are not written.
    const bool written = writeStateSeeds(state) && writeHostScriptSeeds(scripts) &&
                         writeRenderInputSeeds(renderInputs);
    if (!written)
    {
        std::fprintf(stderr, "kiv_fuzz_seeds: cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
