/*
 * Builds a sine as a complete WAV in memory and, for the MP3 fixtures, passes it through a file to
 * the lame program. A finished MP3 stays in the fixture folder, where later calls find it by name.
 */
#include "tests/support/ToneFixtures.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/TestFiles.h"

namespace {

// Lowest byte first, as WAV wants: 0x1234 in 2 bytes goes out as 0x34, 0x12.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> sineWav(int rate, int channels, double seconds, double frequency, double amplitude)
{
    const double pi = 3.14159265358979323846;
    size_t frames = size_t(std::lround(rate * seconds));
    // Two bytes a sample: half a second of stereo at 44100 Hz is 22050 frames, 88200 bytes.
    uint32_t dataBytes = uint32_t(frames * size_t(channels) * 2);
    std::vector<uint8_t> wav;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The size leaves out the 8 bytes up to its own end: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make the 36.
    putLe(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, uint32_t(channels), 2);
    putLe(wav, uint32_t(rate), 4);
    putLe(wav, uint32_t(rate * channels * 2), 4);
    putLe(wav, uint32_t(channels * 2), 2);
    putLe(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLe(wav, dataBytes, 4);
    for (size_t i = 0; i < frames; ++i) {
        // The amplitude must stay within 32767 for the sample to fit 16 bits.
        auto sample = int16_t(std::lrint(amplitude * std::sin(2.0 * pi * frequency * double(i) / rate)));
        for (int c = 0; c < channels; ++c)
            putLe(wav, uint16_t(sample), 2);
    }
    return wav;
}

std::string encodedSine(const std::string& name, const std::string& arguments, int rate, int channels, double seconds,
                        double frequency, double amplitude)
{
    std::string dir = QX_TONE_FIXTURE_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string output = dir + "/" + name;
    // Only the name is compared, so each different tone or set of lame arguments needs its own
    // name.
    if (fileExists(output))
        return output;
    // Test processes run side by side: work on private names and move the
    // result into place in one step.
    std::string unique = std::to_string(getpid());
    std::string wav = output + "." + unique + ".wav";
    std::string temp = output + "." + unique + ".tmp";
    if (!writeFile(wav, sineWav(rate, channels, seconds, frequency, amplitude)))
        return {};
    // The arguments stand unquoted so that the shell splits them into separate options.
    std::string command =
        std::string("'") + QX_LAME_PROGRAM + "' --quiet " + arguments + " '" + wav + "' '" + temp + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    std::remove(wav.c_str());
    if (status != 0) {
        std::remove(temp.c_str());
        return {};
    }
    std::rename(temp.c_str(), output.c_str());
    return output;
}
