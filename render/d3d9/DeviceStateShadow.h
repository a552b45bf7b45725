#pragma once

#include <array>

#include "d3d9/D3D9.h"

// What the context last sent the device, so that setting a state already in
// force costs a compare instead of a call into the device: every draw sets
// its whole state again. Forgotten whenever the device starts over.
class DeviceStateShadow {
public:
    // True when value differs from what the device holds (or is unknown);
    // the value is then taken as held.
    bool renderStateChanges(D3DRENDERSTATETYPE type, DWORD value)
    {
        return DWORD(type) >= kRenderStates || changes(mRender[type], value);
    }
    bool samplerStateChanges(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
    {
        if (sampler >= kSamplers || DWORD(type) >= kSamplerStates)
            return true;
        return changes(mSamplers[sampler][type], value);
    }
    void forget() { *this = DeviceStateShadow(); }

private:
    static constexpr DWORD kRenderStates = 256;
    static constexpr DWORD kSamplers = 16;
    static constexpr DWORD kSamplerStates = 16;

    struct Entry {
        DWORD value = 0;
        bool known = false;
    };

    static bool changes(Entry& entry, DWORD value)
    {
        if (entry.known && entry.value == value)
            return false;
        entry.known = true;
        entry.value = value;
        return true;
    }

    std::array<Entry, kRenderStates> mRender{};
    std::array<std::array<Entry, kSamplerStates>, kSamplers> mSamplers{};
};
