#pragma once

#include <string>

class QXCharacterEffect;

// Where characters obtain effect systems by url and hand them back. The
// effect library installs the maker; without one no effect is made and the
// characters' effect calls answer null.
class QXEffectPool {
public:
    using Maker = QXCharacterEffect* (*)(const std::string& url, bool usePack, bool playSound);
    static Maker sMaker;

    // A new effect loading url, its sound switch set; null without a maker.
    static QXCharacterEffect* obtain(const std::string& url, bool usePack, bool playSound);
    // Out of its parent with dispose (or disposed without one), then deleted
    // at the end of the frame by the dispose pool; the pool keeps none.
    static void recycle(QXCharacterEffect* effect);
};
