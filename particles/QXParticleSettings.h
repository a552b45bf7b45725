#pragma once

#include <cstdint>
#include <string>

// The file settings a recording keeps of its master, so that systems can
// load the file from the recording even after the master has gone.
struct QXParticleSettings {
    std::string resUrl;
    int32_t quota = 0;
    std::string texture_name;
    bool real_world_space = false;
    bool local_space = true;
    bool billboard_type = true;
    std::string entity_file;
    bool rotate_direction = false;
    bool repeat_tile = false;
    bool retain_appear = false;
    bool retain_top = false;
    bool blendAdditive = false;
    bool blendMultiply = false;
    bool openWarp = false;
    bool isPart2D = false;
    bool isRibbon = false;
    float delayTime = 0.0f;
    float durationTime = 0.0f;
    std::string bindBoneName;
    bool emissionForever = false;
};
