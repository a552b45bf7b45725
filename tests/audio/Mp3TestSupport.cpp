/*
 * Supplies the MP3 decoder tests with input, two separate decodes of it and a measure of how far
 * they differ. A generated signal is wrapped as WAV, handed to an external encoder through
 * temporary files and cached on disk; the encoded bytes then go through libmpg123 and through the
 * engine, and both results come back as Mp3Pcm. The comparison covers only the length the two
 * share, so callers have to check frame counts themselves. The bit writer stands apart and builds
 * frames field by field.
 */
#include "Mp3TestSupport.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <mpg123.h>

#include "audio/Mp3Stream.h"

namespace {

// Least significant byte first, as WAV wants: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
// `bytes` must not exceed 4, the width of the value being shifted.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

std::string fixtureDir()
{
    std::string dir = std::string(QX_BINARY_DIR) + "/mp3-fixtures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A folder that already exists leaves `ec` clear, so only a real failure falls back to the
    // build folder.
    return ec ? std::string(QX_BINARY_DIR) : dir;
}

}  // namespace

std::vector<uint8_t> makeWav(Mp3Signal signal, int sampleRate, int channels, double seconds)
{
    const double pi = 3.14159265358979323846;
    size_t frames = size_t(sampleRate * seconds);
    std::vector<int16_t> pcm;
    pcm.reserve(frames * size_t(channels));
    uint32_t noise = 12345;
    double sweepPhase = 0.0;
    double top = 0.45 * sampleRate;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / sampleRate;
        double tone = 0.4 * std::sin(2.0 * pi * 1000.0 * t);
        double frequency = 50.0 * std::pow(top / 50.0, double(i) / double(frames));
        // The phase is summed step by step because the frequency keeps changing; multiplying it by
        // `t` would give a different pitch. At 44100 Hz the sweep rises exponentially from 50 Hz
        // towards 19845 Hz and passes about 996 Hz halfway.
        sweepPhase += 2.0 * pi * frequency / sampleRate;
        double sweep = 0.4 * std::sin(sweepPhase);
        double left = tone;
        double right = sweep;
        if (signal == Mp3Signal::NOISE) {
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits, scaled to -0.5 up to just under 0.5. With the weights below a
            // channel peaks at 0.6 * 0.5 + 0.2 * 0.4 = 0.38, so the 16-bit conversion cannot
            // overflow.
            double n1 = (double(noise >> 8) / double(1 << 24)) - 0.5;
            noise = noise * 1664525u + 1013904223u;
            double n2 = (double(noise >> 8) / double(1 << 24)) - 0.5;
            left = 0.6 * n1 + 0.2 * tone;
            right = 0.6 * n2 + 0.2 * sweep;
        }
        if (channels == 1) {
            // Half scale because two signals are summed: 16384 * (0.4 + 0.4) is about 13107, the
            // peak of one stereo channel.
            pcm.push_back(int16_t(std::lrint(16384.0 * (left + right))));
        } else {
            pcm.push_back(int16_t(std::lrint(32767.0 * left)));
            pcm.push_back(int16_t(std::lrint(32767.0 * right)));
        }
    }
    std::vector<uint8_t> wav;
    uint32_t dataBytes = uint32_t(pcm.size() * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size excludes its own tag and size field: 44 header bytes less 8 is 36.
    putLe(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, uint32_t(channels), 2);
    putLe(wav, uint32_t(sampleRate), 4);
    putLe(wav, uint32_t(sampleRate * channels * 2), 4);
    putLe(wav, uint32_t(channels * 2), 2);
    putLe(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLe(wav, dataBytes, 4);
    for (int16_t s : pcm) {
        putLe(wav, uint16_t(s), 2);
    }
    return wav;
}

std::vector<uint8_t> encodedFixture(const std::string& name, const std::string& tool, const std::string& arguments,
                                    Mp3Signal signal, int sampleRate, int channels, double seconds)
{
    std::string dir = fixtureDir();
    std::string output = dir + "/" + name;
    // The name is the whole cache key. Changed arguments or a changed signal need a new name, or
    // the old file is returned.
    std::vector<uint8_t> cached = readFileBytes(output);
    if (!cached.empty()) {
        return cached;
    }
    // Test processes may run side by side: work on private names and move
    // the result into place in one step.
    std::string unique = std::to_string(getpid());
    std::string wavPath = dir + "/" + name + "." + unique + ".wav";
    std::string temp = output + "." + unique + ".tmp";
    if (!writeFile(wavPath, makeWav(signal, sampleRate, channels, seconds))) {
        return {};
    }
    std::string program = tool == "lame" ? QX_LAME_PROGRAM : QX_TWOLAME_PROGRAM;
    std::string command =
        "'" + program + "' --quiet " + arguments + " '" + wavPath + "' '" + temp + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    std::remove(wavPath.c_str());
    // Nothing reaches the cached name on failure, so the next call runs the encoder again.
    if (status != 0) {
        std::remove(temp.c_str());
        return {};
    }
    std::rename(temp.c_str(), output.c_str());
    return readFileBytes(output);
}

Mp3Pcm referenceDecode(const std::vector<uint8_t>& bytes)
{
    Mp3Pcm pcm;
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        return pcm;
    }
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        // Each rate is allowed in mono and stereo, so libmpg123 need not resample or mix channels
        // to meet the 16-bit format.
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    mpg123_open_feed(handle);
    std::vector<unsigned char> out(1 << 16);
    size_t done = 0;
    // All input goes in here; the calls in the loop pass none and drain what the handle has
    // buffered.
    int result = mpg123_decode(handle, bytes.data(), bytes.size(), out.data(), out.size(), &done);
    for (;;) {
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            if (pcm.sampleRate == 0) {
                pcm.sampleRate = int(rate);
                pcm.channels = channels;
            }
        }
        const int16_t* samples = reinterpret_cast<const int16_t*>(out.data());
        pcm.samples.insert(pcm.samples.end(), samples, samples + done / 2);
        if (result == MPG123_ERR || result == MPG123_NEED_MORE || result == MPG123_DONE) {
            // NEED_MORE can still arrive with output, so the loop ends only once it brings no
            // bytes.
            if (result != MPG123_NEED_MORE || done == 0) {
                break;
            }
        }
        result = mpg123_decode(handle, nullptr, 0, out.data(), out.size(), &done);
    }
    mpg123_delete(handle);
    return pcm;
}

Mp3Pcm engineDecode(const std::vector<uint8_t>& bytes, bool* opened)
{
    Mp3Pcm pcm;
    auto stream = std::make_unique<Mp3Stream>();
    *stream = Mp3Stream{};
    bool ok = mp3OpenMemory(stream.get(), bytes.data(), bytes.size());
    if (opened) {
        *opened = ok;
    }
    if (!ok) {
        return pcm;
    }
    pcm.sampleRate = stream->sampleRate;
    pcm.channels = stream->channels;
    uint64_t frames = 0;
    if (!mp3GetFrameCount(stream.get(), &frames)) {
        frames = 0;
    }
    pcm.samples.resize(size_t(frames) * size_t(pcm.channels));
    uint64_t read = mp3ReadFramesS16(stream.get(), pcm.samples.data(), frames);
    // Cuts the buffer to what was really read, so a short read shows up as a lower frame count.
    pcm.samples.resize(size_t(read) * size_t(pcm.channels));
    mp3Close(stream.get());
    return pcm;
}

Mp3Difference comparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    Mp3Difference d;
    size_t n = std::min(a.size(), b.size());
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double diff = double(a[i]) - double(b[i]);
        signal += double(b[i]) * double(b[i]);
        noise += diff * diff;
        d.maxAbs = std::max(d.maxAbs, int(std::abs(diff)));
    }
    // `b` is the reference: samples of 1000 that are each off by 1 give 60 dB. Identical input,
    // two empty vectors included, gives 200 instead of a division by zero, and the small term
    // keeps the logarithm finite for a silent reference.
    d.snrDb = noise == 0.0 ? 200.0 : 10.0 * std::log10((signal + 1e-9) / noise);
    return d;
}

// On an empty writer put(5, 3) gives 0xA0, and put(1, 2) after it makes that 0xA8. `bits` may be
// at most 32, and value bits above that width are ignored.
void Mp3BitWriter::put(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        if ((mBits & 7) == 0) {
            mBytes.push_back(0);
        }
        if ((value >> i) & 1) {
            mBytes.back() |= uint8_t(0x80 >> (mBits & 7));
        }
        ++mBits;
    }
}

void Mp3BitWriter::padToByte()
{
    while (mBits & 7) {
        put(0, 1);
    }
}

void Mp3BitWriter::padTo(size_t bytes)
{
    // Aligning first makes each put(0, 8) add exactly one byte. Content already longer than
    // `bytes` is not cut.
    padToByte();
    while (mBytes.size() < bytes) {
        put(0, 8);
    }
}
