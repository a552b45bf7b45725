#pragma once

#include <string>
#include <vector>

#include "core/QXWeakRef.h"

class QXObject;

// The list of properties a tween animates; scripts build it and hand it to
// QXTween::start, which fills in each prop's start value and rate.
class QXTweenProp {
public:
    struct Prop {
        std::string name;
        float value = 0.0f;
        int type = 0;
        QXWeakRef<QXObject> source;  // followed by TYPE_TARGET; not retained
        float start = 0.0f;
        float rate = 0.0f;
        // The source's value as last read: a source deleted mid-run is
        // followed to where it was last seen rather than read after death.
        float sourceValue = 0.0f;
    };

    void push(const std::string& name, float value, int type, QXObject* source);
    // Index outside 0..size() is ignored rather than corrupting the list.
    void insert(int index, const std::string& name, float value, int type, QXObject* source);
    Prop* get(int index);
    const Prop* get(int index) const;
    void pop();
    Prop* back();
    Prop* front();
    void erase(int index);
    void clear() { mProps.clear(); }
    int size() const { return static_cast<int>(mProps.size()); }

    std::vector<Prop>& props() { return mProps; }
    const std::vector<Prop>& props() const { return mProps; }

private:
    std::vector<Prop> mProps;
};
