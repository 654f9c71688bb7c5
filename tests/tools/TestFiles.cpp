/*
 * Makes and inspects the files the render tests pass to the tool and read back from it: a fixed
 * test signal, audio written and read through JUCE's format classes, a hand-built 64-bit float
 * WAV, MIDI files, raw bytes and text, folder snapshots and state chunks. testSignal gives the
 * same samples on every call, which lets renders of it be compared byte for byte. listFolder
 * records names and contents, so a test can take a snapshot before a run and compare it with one
 * taken after. chunkText reads the text back out of the container that chunkFromText builds
 * through StateContainer.
 */
#include "TestFiles.h"
#include "StateContainer.h"
#include "TestRandom.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

// A 110 Hz sawtooth under a 2 Hz tremolo that swings the level between 0.05 and 0.45, plus noise
// within ±0.05, so no sample goes past 0.5. Channels after the first carry 0.9 of the sawtooth.
// For example, 0.3 s at 44100 Hz gives lround(13230) = 13230 frames.
AudioClip TestFiles::testSignal(double sampleRate, int numChannels, double seconds)
{
    AudioClip clip;
    clip.sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    clip.channels.assign(static_cast<std::size_t>(numChannels), std::vector<float>(frames));
    // A fixed seed, so every call gives the same noise. The draws go frame by frame across the
    // channels, so the channel count changes each channel's noise.
    TestRandom noise(12345u);

    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double saw = 2.0 * (t * 110.0 - std::floor(t * 110.0)) - 1.0;
        const double level = 0.25 + 0.2 * std::sin(2.0 * 3.141592653589793 * 2.0 * t);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double n = static_cast<double>(noise.bipolar()) * 0.05;
            const double v = level * saw * (ch == 0 ? 1.0 : 0.9) + n;
            // Rounds to a multiple of 2^-23, which a 24-bit integer file stores exactly.
            clip.channels[static_cast<std::size_t>(ch)][i] =
                static_cast<float>(std::round(v * 8388608.0) / 8388608.0);
        }
    }

    return clip;
}

bool TestFiles::writeAudio(const std::string& path, const AudioClip& clip, Format format,
                           int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> codec;

    switch (format)
    {
    case Format::wav:
        codec = std::make_unique<juce::WavAudioFormat>();
        break;
    case Format::aiff:
        codec = std::make_unique<juce::AiffAudioFormat>();
        break;
    case Format::flac:
        codec = std::make_unique<juce::FlacAudioFormat>();
        break;
    }

    const juce::File file(path);
    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);

    if (stream->failedToOpen())
        return false;

    // Bits per sample is passed straight to the codec; a depth the codec does not support makes
    // this return null.
    std::unique_ptr<juce::AudioFormatWriter> writer(codec->createWriterFor(
        stream.get(), clip.sampleRate, static_cast<unsigned int>(clip.numChannels()), bitsPerSample,
        {}, 0));

    if (writer == nullptr)
        return false;

    // The stream is handed to the writer only after the writer exists; if creating the writer
    // fails, the unique_ptr still owns the stream and frees it.
    static_cast<void>(stream.release()); // the writer owns it now
    std::vector<const float*> pointers;

    for (const auto& channel : clip.channels)
        pointers.push_back(channel.data());

    return writer->writeFromFloatArrays(pointers.data(), clip.numChannels(),
                                        static_cast<int>(clip.numFrames()));
}

// An unreadable or unknown file gives an empty clip and leaves bits and isFloat unchanged.
AudioClip TestFiles::readAudio(const std::string& path, int* bits, bool* isFloat)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(path)));
    AudioClip clip;

    if (reader == nullptr)
        return clip;

    // Reads the whole file in one call.
    const auto frames = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), frames);
    reader->read(&buffer, 0, frames, 0, true, true);
    clip.sampleRate = reader->sampleRate;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        clip.channels.emplace_back(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + frames);

    if (bits != nullptr)
        *bits = static_cast<int>(reader->bitsPerSample);

    if (isFloat != nullptr)
        *isFloat = reader->usesFloatingPointData;

    return clip;
}

// A missing file gives an empty vector.
std::vector<std::uint8_t> TestFiles::readBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void TestFiles::writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}

// Writes a WAV of format 3, IEEE float, at 64 bits per sample, with frames interleaved channel by
// channel. The RIFF size counts "WAVE", the fmt chunk and the data chunk's header plus its data.
// For example, 0.3 s of stereo at 48000 Hz is 14400 frames × 2 × 8 = 230400 data bytes.
void TestFiles::writeFloat64Wav(const std::string& path, const AudioClip& clip)
{
    juce::MemoryOutputStream out;
    const auto numChannels = static_cast<int>(clip.channels.size());
    const auto dataBytes = static_cast<int>(clip.numFrames()) * numChannels * 8;
    const auto rate = static_cast<int>(clip.sampleRate);
    out.write("RIFF", 4);
    out.writeInt(4 + 8 + 16 + 8 + dataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    // 3 marks IEEE float data.
    out.writeShort(3);
    out.writeShort(static_cast<short>(numChannels));
    out.writeInt(rate);
    out.writeInt(rate * numChannels * 8);
    // Block align: one frame is numChannels samples of 8 bytes each.
    out.writeShort(static_cast<short>(numChannels * 8));
    out.writeShort(64);
    out.write("data", 4);
    out.writeInt(dataBytes);

    for (std::size_t i = 0; i < clip.numFrames(); ++i)
        for (const auto& channel : clip.channels)
            out.writeDouble(channel[i]);

    juce::File(path).replaceWithData(out.getData(), out.getDataSize());
}

void TestFiles::writeText(const std::string& path, const std::string& text)
{
    std::ofstream stream(path, std::ios::binary);
    stream << text;
}

// The file tempo goes in at tick 0 as microseconds per quarter note, so 120 bpm gives 60e6 / 120 =
// 500000. Each event's tick becomes its time stamp in the track.
void TestFiles::writeMidiFile(const std::string& path, int ticksPerQuarter, double fileTempoBpm,
                              const std::vector<MidiEvent>& events)
{
    juce::MidiMessageSequence track;
    juce::MidiMessage tempo =
        juce::MidiMessage::tempoMetaEvent(static_cast<int>(std::lround(60.0e6 / fileTempoBpm)));
    tempo.setTimeStamp(0.0);
    track.addEvent(tempo);

    for (const MidiEvent& e : events)
    {
        juce::MidiMessage message(e.status, e.data1, e.data2, static_cast<double>(e.tick));
        track.addEvent(message);
    }

    // Pairs note-ons with their note-offs in the sequence before it is written.
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);

    const juce::File file(path);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    // Written as a type-1 file.
    midi.writeTo(stream, 1);
}

// Not recursive. Folders get a trailing "/" and other non-regular entries a trailing "|", both
// with empty contents, so only regular files are ever opened.
std::map<std::string, std::string> TestFiles::listFolder(const std::string& folder)
{
    std::map<std::string, std::string> listing;

    for (const auto& entry : juce::RangedDirectoryIterator(juce::File(folder), false, "*",
                                                           juce::File::findFilesAndDirectories))
    {
        const juce::File f = entry.getFile();

        if (f.isDirectory())
        {
            listing[f.getFileName().toStdString() + "/"] = "";
            continue;
        }

        if (!std::filesystem::is_regular_file(f.getFullPathName().toStdString()))
        {
            listing[f.getFileName().toStdString() + "|"] = ""; // a pipe: never opened
            continue;
        }

        const auto bytes = readBytes(f.getFullPathName().toStdString());
        listing[f.getFileName().toStdString()] = std::string(bytes.begin(), bytes.end());
    }

    return listing;
}

// Reads the 32-bit little-endian length from bytes 4..7 and copies that many bytes of text from
// byte 8, but never more than the chunk holds, so a cut chunk gives the text up to the cut.
// Anything under 9 bytes gives an empty string; the magic is not checked.
std::string TestFiles::chunkText(const std::vector<std::uint8_t>& chunk)
{
    if (chunk.size() < 9)
        return {};

    const std::uint32_t length = chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) |
                                 (static_cast<std::uint32_t>(chunk[7]) << 24);
    const std::size_t n = std::min<std::size_t>(length, chunk.size() - 8);
    return std::string(chunk.begin() + 8, chunk.begin() + 8 + static_cast<long>(n));
}

std::vector<std::uint8_t> TestFiles::chunkFromText(const std::string& text)
{
    return StateContainer::wrap(text);
}
