#pragma once

#include <string>

// How a text is drawn: the record a text field hands to the rasterisers.
// Colours are 0xRRGGBB; the background colour is used as stored
// (0xAARRGGBB, 0 transparent).
struct QXTextFormat {
    // Every text bold.
    static bool SHOW_BOLD;
    // A one-pixel halo in the shadow colour around every text whose
    // unshadow flag is clear.
    static bool SHOW_SHADOW;

    // The GBK name of the SimSun face.
    std::string fontName = "\xCB\xCE\xCC\xE5";
    int size = 12;
    unsigned int color = 0xFFFFFF;
    unsigned int shadowColor = 0;
    unsigned int bkColor = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool unshadow = false;
};
