// Reads another program's X selection as text, on the shim's own X
// connection and a hidden window of its own, without ever taking the
// selection over. Private to shim/win32; main thread only.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>

class X11SelectionReader {
public:
    explicit X11SelectionReader(Display* display);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The selection's text in UTF-8; nothing when its owner offers no text,
    // fails, or leaves a step of the transfer unanswered for longer than
    // patience.
    std::optional<std::string> readText(Atom selection, std::chrono::milliseconds patience);

private:
    using Clock = std::chrono::steady_clock;

    // What came back for one conversion: the text, a refusal or a type that
    // is not text (try the next target), or no answer, or one that cannot
    // be read or is too large (stop asking).
    enum class Outcome { Text, Refused, GiveUp };

    Outcome convert(Atom selection, Atom target, std::chrono::milliseconds patience, std::string& utf8);
    Outcome receiveIncremental(std::chrono::milliseconds patience, Atom& type, std::string& bytes);
    // Appends the whole property to bytes, reading it in parts; the caller
    // deletes it once read.
    bool readProperty(Atom& type, int& format, std::string& bytes);
    void deleteProperty();
    bool waitFor(int type, Clock::time_point deadline, XEvent& event);
    void dropPendingEvents();
    bool toUtf8(Atom type, int format, const std::string& bytes, std::string& utf8);

    Display* mDisplay;
    Window mWindow;
    Atom mProperty;
    Atom mUtf8String;
    Atom mText;
    Atom mCompoundText;
    Atom mIncr;
};
