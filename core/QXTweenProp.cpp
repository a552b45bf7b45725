/*
 * Edits the ordered prop list a tween reads, with push and insert sharing one helper that sets the
 * caller's four fields. start, rate and sourceValue stay at zero for QXTween::start to fill in.
 */
#include "core/QXTweenProp.h"

#include "core/QXObject.h"

namespace {

QXTweenProp::Prop makeProp(const std::string& name, float value, int type, QXObject* source)
{
    QXTweenProp::Prop prop;
    prop.name = name;
    prop.value = value;
    prop.type = type;
    prop.source = source;
    return prop;
}

}  // namespace

void QXTweenProp::push(const std::string& name, float value, int type, QXObject* source)
{
    mProps.push_back(makeProp(name, value, type, source));
}

void QXTweenProp::insert(int index, const std::string& name, float value, int type, QXObject* source)
{
    // An index equal to size() passes and appends: with 2 props, 2 adds a third and 3 is dropped.
    if (index < 0 || index > size())
        return;
    mProps.insert(mProps.begin() + index, makeProp(name, value, type, source));
}

QXTweenProp::Prop* QXTweenProp::get(int index)
{
    if (index < 0 || index >= size())
        return nullptr;
    // Points into the vector's storage, so a push, insert or erase can invalidate it.
    return &mProps[static_cast<std::size_t>(index)];
}

const QXTweenProp::Prop* QXTweenProp::get(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return &mProps[static_cast<std::size_t>(index)];
}

void QXTweenProp::pop()
{
    if (!mProps.empty())
        mProps.pop_back();
}

QXTweenProp::Prop* QXTweenProp::back()
{
    return mProps.empty() ? nullptr : &mProps.back();
}

QXTweenProp::Prop* QXTweenProp::front()
{
    return mProps.empty() ? nullptr : &mProps.front();
}

void QXTweenProp::erase(int index)
{
    if (index < 0 || index >= size())
        return;
    // Later props move down one place: after erasing 1, the old prop 2 is at 1.
    mProps.erase(mProps.begin() + index);
}
