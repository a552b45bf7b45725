#include "X11SelectionReader.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>

namespace {

// A text larger than this is refused rather than held in memory.
constexpr std::size_t kMaxTextBytes = 64u << 20;
// However willing the owner, the caller's thread is blocked while a
// transfer runs; an owner that trickles its parts is cut off here.
constexpr std::chrono::seconds kTransferLimit{30};
// XGetWindowProperty counts in 32-bit units: 256 KB a request.
constexpr long kPartLongs = 64 * 1024;

struct EventMatch {
    Window window;
    int type;
};

Bool matchesWindowEvent(Display*, XEvent* event, XPointer arg)
{
    const auto* match = reinterpret_cast<const EventMatch*>(arg);
    return event->xany.window == match->window && (match->type == 0 || event->type == match->type) ? True : False;
}

std::string latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

X11SelectionReader::X11SelectionReader(Display* display) : mDisplay(display)
{
    // Never mapped: it only receives the owner's answers.
    mWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, mWindow, PropertyChangeMask);
    mProperty = XInternAtom(display, "QX_CLIPBOARD_READ", False);
    mUtf8String = XInternAtom(display, "UTF8_STRING", False);
    mText = XInternAtom(display, "TEXT", False);
    mCompoundText = XInternAtom(display, "COMPOUND_TEXT", False);
    mIncr = XInternAtom(display, "INCR", False);
}

X11SelectionReader::~X11SelectionReader()
{
    XDestroyWindow(mDisplay, mWindow);
    XFlush(mDisplay);
}

std::optional<std::string> X11SelectionReader::readText(Atom selection, std::chrono::milliseconds patience)
{
    // Each target is asked only when the one before was refused: an owner
    // that does not answer, or whose answer cannot be read, costs one wait,
    // not three.
    for (Atom target : {mUtf8String, static_cast<Atom>(XA_STRING), mText}) {
        std::string utf8;
        Outcome outcome = convert(selection, target, patience, utf8);
        if (outcome == Outcome::Text)
            return utf8;
        if (outcome == Outcome::GiveUp)
            return std::nullopt;
    }
    return std::nullopt;
}

X11SelectionReader::Outcome X11SelectionReader::convert(Atom selection, Atom target, std::chrono::milliseconds patience,
                                                        std::string& utf8)
{
    // A late answer to an earlier, abandoned request must not pass for this one.
    dropPendingEvents();
    deleteProperty();
    XConvertSelection(mDisplay, selection, target, mProperty, mWindow, CurrentTime);
    XFlush(mDisplay);
    XEvent event;
    Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        if (!waitFor(SelectionNotify, deadline, event))
            return Outcome::GiveUp;
        if (event.xselection.selection == selection && event.xselection.target == target)
            break;
    }
    if (event.xselection.property == None)
        return Outcome::Refused;
    Atom type = None;
    int format = 0;
    std::string bytes;
    const bool read = readProperty(type, format, bytes);
    if (read && type == mIncr) {
        // The owner wrote the marker before it answered, so the marker's own
        // notice is already queued: dropped here, it cannot pass for the
        // first part. Deleting the marker asks for that part.
        dropPendingEvents();
    }
    deleteProperty();
    if (!read)
        return Outcome::GiveUp;
    if (type == mIncr) {
        Outcome outcome = receiveIncremental(patience, type, bytes);
        if (outcome != Outcome::Text)
            return outcome;
        format = 8;
    }
    return toUtf8(type, format, bytes, utf8) ? Outcome::Text : Outcome::Refused;
}

X11SelectionReader::Outcome X11SelectionReader::receiveIncremental(std::chrono::milliseconds patience, Atom& type,
                                                                   std::string& bytes)
{
    // Each part read and deleted asks for the next; an empty part ends the
    // text.
    bytes.clear();
    type = None;
    const Clock::time_point limit = Clock::now() + kTransferLimit;
    for (;;) {
        XEvent event;
        const Clock::time_point deadline = std::min(limit, Clock::now() + patience);
        do {
            if (!waitFor(PropertyNotify, deadline, event))
                return Outcome::GiveUp;
        } while (event.xproperty.atom != mProperty || event.xproperty.state != PropertyNewValue);
        Atom partType = None;
        int format = 0;
        std::string part;
        const bool read = readProperty(partType, format, part);
        deleteProperty();
        if (!read || format != 8)
            return Outcome::GiveUp;
        if (part.empty()) {
            if (type == None)
                type = partType;
            return Outcome::Text;
        }
        if (bytes.size() + part.size() > kMaxTextBytes)
            return Outcome::GiveUp;
        type = partType;
        bytes += part;
    }
}

bool X11SelectionReader::readProperty(Atom& type, int& format, std::string& bytes)
{
    long offset = 0;
    bool whole = false;
    while (!whole) {
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, mWindow, mProperty, offset, kPartLongs, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success) {
            return false;
        }
        // Only bytes are text; a 32-bit property (the INCR marker) is read
        // for its type alone.
        if (format == 8 && data) {
            if (bytes.size() + count > kMaxTextBytes) {
                XFree(data);
                return false;
            }
            bytes.append(reinterpret_cast<const char*>(data), count);
            offset += static_cast<long>(count / 4);
        }
        if (data)
            XFree(data);
        whole = after == 0 || format != 8;
    }
    return type != None;
}

void X11SelectionReader::deleteProperty()
{
    XDeleteProperty(mDisplay, mWindow, mProperty);
    XFlush(mDisplay);
}

bool X11SelectionReader::waitFor(int type, Clock::time_point deadline, XEvent& event)
{
    EventMatch match{mWindow, type};
    for (;;) {
        // Only this window's events are taken; whatever else the connection
        // carries stays queued for its readers.
        if (XCheckIfEvent(mDisplay, &event, matchesWindowEvent, reinterpret_cast<XPointer>(&match)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd connection{ConnectionNumber(mDisplay), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

void X11SelectionReader::dropPendingEvents()
{
    EventMatch match{mWindow, 0};
    XEvent event;
    while (XCheckIfEvent(mDisplay, &event, matchesWindowEvent, reinterpret_cast<XPointer>(&match))) {
    }
}

bool X11SelectionReader::toUtf8(Atom type, int format, const std::string& bytes, std::string& utf8)
{
    if (format != 8)
        return false;
    if (type == mUtf8String) {
        utf8 = bytes;
        return true;
    }
    if (type == XA_STRING) {
        utf8 = latin1ToUtf8(bytes);
        return true;
    }
    if (type != mCompoundText)
        return false;
    XTextProperty property{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), type, format,
                           static_cast<unsigned long>(bytes.size())};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(mDisplay, &property, &list, &count) < Success || !list)
        return false;
    utf8.clear();
    for (int i = 0; i < count; ++i)
        utf8 += list[i];
    XFreeStringList(list);
    return true;
}
