#pragma once

#include <array>
#include <cstring>

#include "d3d9/D3D9.h"
#include "render/QXShaderConstants.h"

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
    // A constant of one register, by stage and constant id. An id names the
    // same register in every program of a stage, so a value another program
    // wrote is seen here too. Only the first register of what was last sent
    // is kept; a longer write is always sent.
    bool vectorHeld(int pixelStage, int constantId, const float* value) const
    {
        const VectorEntry* entry = vectorEntry(pixelStage, constantId);
        return entry && entry->known && std::memcmp(entry->value, value, sizeof entry->value) == 0;
    }
    void holdVector(int pixelStage, int constantId, const float* value)
    {
        if (VectorEntry* entry = vectorEntry(pixelStage, constantId)) {
            std::memcpy(entry->value, value, sizeof entry->value);
            entry->known = true;
        }
    }
    void forgetVector(int pixelStage, int constantId)
    {
        if (VectorEntry* entry = vectorEntry(pixelStage, constantId))
            entry->known = false;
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

    struct VectorEntry {
        float value[4] = {};
        bool known = false;
    };

    const VectorEntry* vectorEntry(int pixelStage, int constantId) const
    {
        if (constantId < 0 || constantId >= SHADER_CONSTANT_COUNT)
            return nullptr;
        return &mVectors[pixelStage ? 1 : 0][std::size_t(constantId)];
    }
    VectorEntry* vectorEntry(int pixelStage, int constantId)
    {
        return const_cast<VectorEntry*>(
            static_cast<const DeviceStateShadow*>(this)->vectorEntry(pixelStage, constantId));
    }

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
    std::array<std::array<VectorEntry, SHADER_CONSTANT_COUNT>, 2> mVectors{};
};
