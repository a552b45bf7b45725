#pragma once

#include <string>

class QXDisplayObject;

// A display object's name: a string every reader uses as one, whose every
// change the holding container hears of. A container keeps its children by
// name for getChild, and engine code renames objects in place (a lamp's
// marker follows its lamp) as well as scripts through setName: a change
// that bypassed the container would leave the child unfindable by its new
// name. The mutators of std::string that would change the text unheard are
// not offered; assignment is the one way to change it.
class QXDisplayName : public std::string {
public:
    explicit QXDisplayName(QXDisplayObject* owner) : mOwner(owner) {}
    QXDisplayName(const QXDisplayName&) = delete;

    QXDisplayName& operator=(const QXDisplayName& other) { return set(other); }
    QXDisplayName& operator=(const std::string& value) { return set(value); }
    QXDisplayName& operator=(const char* value) { return set(std::string(value ? value : "")); }

private:
    QXDisplayName& set(const std::string& value);

    using std::string::append;
    using std::string::assign;
    using std::string::clear;
    using std::string::erase;
    using std::string::insert;
    using std::string::operator+=;
    using std::string::pop_back;
    using std::string::push_back;
    using std::string::replace;
    using std::string::resize;
    using std::string::swap;

    QXDisplayObject* mOwner;
};
