// Another program holding the X clipboard, for the clipboard test
// (tests/app/x11_clipboard.py): it takes the CLIPBOARD selection with the
// bytes of a file and serves them, waiting DELAY-MS before each answer.
// MODE "utf8" offers UTF8_STRING; "string" offers STRING (Latin-1) only and
// refuses UTF8_STRING. Texts over 64 KB go over in parts (INCR).
// Prints "OWNED" once it holds the selection, "ANSWERED <target>" after each
// answer and "CLEARED" when another client took the selection, then ends.
//
// usage: x11_clipboard_owner FILE DELAY-MS MODE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Both the limit for a single answer and the size of a part. 65536 bytes still go over whole;
// 65537 go as parts of 65536, 1 and 0 bytes.
constexpr std::size_t kPartBytes = 64 * 1024;

// The one transfer in parts that can be under way; while it is active, further requests for the
// text are refused.
struct Transfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::size_t sent = 0;
    bool active = false;
};

void say(const char* line, const char* detail = nullptr)
{
    std::printf(detail ? "%s %s\n" : "%s\n", line, detail);
    // Output to a pipe is buffered, so without the flush a waiting reader would not see the line
    // in time.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE DELAY-MS MODE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int delayMs = std::atoi(argv[2]);
    // Any other mode word counts as "string".
    const bool utf8Mode = std::strcmp(argv[3], "utf8") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    const Atom textAtom = XInternAtom(display, "TEXT", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom offered = utf8Mode ? utf8String : XA_STRING;
    // Never mapped; it exists only to own the selection.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    // XSetSelectionOwner reports no failure of its own, so the owner has to be asked for.
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    say("OWNED");
    Transfer transfer;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            say("CLEARED");
            return 0;
        }
        // Only deletions count. Writing a part also raises PropertyNotify, and answering that
        // would overwrite data not yet read.
        if (event.type == PropertyNotify && transfer.active && event.xproperty.window == transfer.requestor &&
            event.xproperty.atom == transfer.property && event.xproperty.state == PropertyDelete) {
            // The reader took the last part: the next, or an empty one to end.
            const std::size_t count = std::min(kPartBytes, text.size() - transfer.sent);
            XChangeProperty(display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data() + transfer.sent),
                            static_cast<int>(count));
            transfer.sent += count;
            // The empty part just written tells the reader that the text is complete.
            if (count == 0) {
                XSelectInput(display, transfer.requestor, NoEventMask);
                transfer.active = false;
            }
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        // Refers into event, so it is valid only until the next XNextEvent.
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // Blocks the whole loop and delays TARGETS answers too; later parts of a transfer are sent
        // above without this wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.display = display;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        // Old clients may name no property; by convention the target atom then serves as one.
        answer.property = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            const Atom list[] = {targets, offered, textAtom};
            XChangeProperty(display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 3);
        } else if ((request.target == offered || request.target == textAtom) && !transfer.active) {
            if (text.size() > kPartBytes) {
                // Must come before the size is announced, or the reader's first deletion could be
                // missed and the transfer would stall.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                // Xlib takes 32-bit format data as an array of long, whatever the width of long.
                const long size = static_cast<long>(text.size());
                XChangeProperty(display, request.requestor, answer.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                // Nothing is sent yet: the first part follows once the reader deletes the size
                // property.
                transfer = Transfer{request.requestor, answer.property, offered, 0, true};
            } else {
                XChangeProperty(display, request.requestor, answer.property, offered, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            }
        } else {
            // No property means refusal, either for a target not offered or because a transfer is
            // still running.
            answer.property = None;
        }
        // Sent after the property is written, since the requestor reads it on receiving this
        // event.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
        XFlush(display);
        char* name = XGetAtomName(display, request.target);
        say("ANSWERED", name ? name : "?");
        if (name)
            XFree(name);
    }
}
