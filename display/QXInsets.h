#pragma once

// Nine-grid borders in pixels, as the widgets' skins give them.
struct QXInsets {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
