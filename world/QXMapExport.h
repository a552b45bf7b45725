#pragma once

#include <string>

class QXMap;

// The platform's map operations: an empty map for an editor, and a map
// written as a ".map" file with a minimap picture drawn from its tiles.
class QXMapExport {
public:
    // columns x 48 by rows x 32 units in cells of 48 x 32; null when the
    // sizes are negative or too large.
    static QXMap* createMap(int columns, int rows);
    // Either path may be null. Prints the progress of the minimap as
    // "%d%%\n" lines. False when something could not be written.
    static bool saveMap(const char* mapPath, QXMap* map, const char* minimapPath);
    // The minimap's size for a map of w x h units; false for an empty map.
    static bool minimapSize(unsigned int w, unsigned int h, int& width, int& height);
};
