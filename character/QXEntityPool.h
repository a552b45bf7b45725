#pragma once

#include <string>

class QXEntity;

// The one place where characters and other code obtain model entities by
// mesh url and give them back. It keeps none: a given-back entity is taken
// out of the display tree, disposed and deleted at the end of the frame by
// the dispose pool.
class QXEntityPool {
public:
    static QXEntityPool* instance();

    // A new entity (a default entity when asked) loading url at the
    // priority, not yet in any container.
    QXEntity* get(const std::string& url, bool withAnimSet, bool defaultEntity, int priority);
    void recycle(QXEntity* entity);

private:
    QXEntityPool() = default;
};
