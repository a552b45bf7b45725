#pragma once

#include <atomic>
#include <memory>

#include "SoundMixer.h"
#include "SoundOutput.h"
#include "dsound/DSound.h"

// What a device object and its buffers share: the mixer and the output it
// plays through (none for an offline device). Buffers keep it alive, so a
// buffer released after its device still finds the mixer it was mixed by.
struct SoundDevice {
    explicit SoundDevice(bool withOutput) : output(withOutput ? std::make_unique<SoundOutput>(mixer) : nullptr)
    {
        // An offline device moves only as far as it is rendered.
        if (withOutput)
            mixer.keepTime();
    }

    // The output's format, as the primary buffer reports it.
    static WAVEFORMATEX pcmFormat(int rate, int channels)
    {
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = WORD(channels);
        format.nSamplesPerSec = DWORD(rate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = WORD(channels * 2);
        format.nAvgBytesPerSec = DWORD(rate) * format.nBlockAlign;
        return format;
    }

    // Declared before the output, which goes first and stops calling it.
    SoundMixer mixer{44100, 2};
    std::unique_ptr<SoundOutput> output;
    std::atomic<DWORD> level{0};
};
