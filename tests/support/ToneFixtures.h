// Sine tones as WAV data and as MP3 files encoded by lame, for the sound
// tests. Encoded files are made once per build folder and reused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 16-bit PCM WAV of a sine starting at phase 0, the same on every channel.
std::vector<uint8_t> sineWav(int rate, int channels, double seconds, double frequency, double amplitude);

// The sine encoded by lame with `arguments` before the file names; returns
// the MP3 file's path, empty when lame failed.
std::string encodedSine(const std::string& name, const std::string& arguments, int rate, int channels, double seconds,
                        double frequency = 440.0, double amplitude = 16384.0);
