// An X11 program that pastes slowly: asks for a selection's text as UTF-8 and, where it comes in
// pieces (the INCR protocol, for texts larger than one request), waits before taking each piece,
// as a busy or remote reader does. Prints "receiving" on standard output once the owner has
// answered, writes what it got to a file and exits 0 once the transfer is complete, that is
// once the owner has sent its empty closing piece; exits 1, saying how many pieces came, when
// no answer comes or the owner stops sending before that piece.
// With SLOW_PIECES, only that many pieces wait; the rest are taken at once.
// As --manager, a clipboard manager that saves the clipboard's text to OUTPUT when a program
// that ends hands it over.
// Usage: slow_selection_reader CLIPBOARD|PRIMARY OUTPUT DELAY_MS [SLOW_PIECES]
//        slow_selection_reader --manager OUTPUT

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long the owner may take to answer, or to send the next piece: far more than a busy
// window needs, and short enough that a transfer cut off fails the test rather than its timeout.
constexpr auto patience = std::chrono::seconds(60);

// The next event in the order the server sent it, or false when none came by the deadline.
// Events are taken strictly in order: a notification left in the queue would be taken later for
// a piece that has not been written yet.
bool nextEvent(Display *display, XEvent &event, Clock::time_point deadline)
{
    for (;;) {
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left.count()));
    }
}

// Waits for the owner's answer to the request; the property's own notifications before it are
// those of the answer's property being written, read below with the answer.
bool waitForAnswer(Display *display, XEvent &event)
{
    const auto deadline = Clock::now() + patience;
    while (nextEvent(display, event, deadline)) {
        if (event.type == SelectionNotify) {
            return true;
        }
    }
    return false;
}

// Waits for the owner to write the next piece into property.
bool waitForPiece(Display *display, Atom property)
{
    const auto deadline = Clock::now() + patience;
    XEvent event{};
    while (nextEvent(display, event, deadline)) {
        if (event.type == PropertyNotify && event.xproperty.atom == property &&
            event.xproperty.state == PropertyNewValue) {
            return true;
        }
    }
    return false;
}

// Takes the property whole and deletes it, which tells the owner to send the next piece. type
// is None where there was no property.
bool takeProperty(Display *display, Window window, Atom property, std::string &out, Atom &type)
{
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType,
                               &type, &format, &items, &after, &data) != Success) {
            return false;
        }
        const std::size_t bytes = items * std::size_t(format / 8);
        if (data != nullptr) {
            out.append(reinterpret_cast<const char *>(data), bytes);
            XFree(data);
        }
        offset += long(bytes / 4);
        if (after == 0) {
            break;
        }
    }
    XDeleteProperty(display, window, property);
    XFlush(display);
    return true;
}

int fail(const char *what, int pieces, std::size_t bytes)
{
    std::fprintf(stderr, "slow_selection_reader: %s after %d pieces (%zu bytes)\n", what, pieces,
                 bytes);
    return 1;
}

// Reads selection's text as UTF-8 into text, waiting delay before each of the first slowPieces
// pieces. Returns the process's exit status.
int readSelection(Display *display, Atom selection, std::chrono::milliseconds delay, int slowPieces,
                  std::string &text)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "SLOW_READER_TEXT", False);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XConvertSelection(display, selection, utf8, property, window, CurrentTime);
    XFlush(display);

    XEvent event{};
    if (!waitForAnswer(display, event) || event.xselection.property == None) {
        std::fputs("slow_selection_reader: the owner sent nothing\n", stderr);
        return 1;
    }
    Atom type = None;
    if (!takeProperty(display, window, property, text, type) || type == None) {
        return fail("the owner's answer could not be read", 0, 0);
    }
    std::puts("receiving");
    std::fflush(stdout);
    int pieces = 1;
    if (type == incr) {
        // Deleting the announcement asks for the first piece; every piece then comes with one
        // notification, and the transfer ends with an empty piece.
        text.clear();
        pieces = 0;
        for (;;) {
            if (!waitForPiece(display, property)) {
                return fail("the owner stopped sending", pieces, text.size());
            }
            if (pieces < slowPieces) {
                std::this_thread::sleep_for(delay);
            }
            const std::size_t before = text.size();
            if (!takeProperty(display, window, property, text, type)) {
                return fail("a piece could not be read", pieces, text.size());
            }
            if (type == None) {
                return fail("a piece was announced but not there", pieces, text.size());
            }
            if (text.size() == before) {
                break;
            }
            ++pieces;
            // Said as it goes: a large transfer takes minutes on a busy machine.
            if (pieces <= slowPieces || pieces % 50 == 0) {
                std::fprintf(stderr, "slow_selection_reader: piece %d, %zu bytes so far\n", pieces,
                             text.size());
            }
        }
    }
    std::fprintf(stderr, "slow_selection_reader: %zu bytes in %d pieces\n", text.size(), pieces);
    return 0;
}

// A clipboard manager, as desktops run one: owns CLIPBOARD_MANAGER and, when a program that
// ends asks it to save the clipboard (SAVE_TARGETS), reads the clipboard's text and then tells
// the program it has it. Prints "managing" once it owns the selection.
int manage(Display *display, std::string &text)
{
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) {
        std::fputs("slow_selection_reader: could not take CLIPBOARD_MANAGER\n", stderr);
        return 1;
    }
    std::puts("managing");
    std::fflush(stdout);
    XEvent event{};
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (nextEvent(display, event, deadline)) {
        if (event.type != SelectionRequest || event.xselectionrequest.target != saveTargets) {
            continue;
        }
        const XSelectionRequestEvent request = event.xselectionrequest;
        const int status = readSelection(display, XInternAtom(display, "CLIPBOARD", False),
                                         std::chrono::milliseconds(0), 0, text);
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = display;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = status == 0 ? request.property : None;
        notify.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, NoEventMask, &notify);
        XFlush(display);
        return status;
    }
    std::fputs("slow_selection_reader: no program asked to save the clipboard\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const bool managing = argc == 3 && std::string(argv[1]) == "--manager";
    if (!managing && argc != 4 && argc != 5) {
        std::fputs("usage: slow_selection_reader CLIPBOARD|PRIMARY OUTPUT DELAY_MS [SLOW_PIECES]\n"
                   "       slow_selection_reader --manager OUTPUT\n",
                   stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("slow_selection_reader: no display\n", stderr);
        return 1;
    }
    std::string text;
    const int status = managing ? manage(display, text)
                                : readSelection(display, XInternAtom(display, argv[1], False),
                                                std::chrono::milliseconds(std::atoi(argv[3])),
                                                argc == 5 ? std::atoi(argv[4]) : INT_MAX, text);
    if (status != 0) {
        return status;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        return fail("the text could not be written out", 0, text.size());
    }
    XCloseDisplay(display);
    return 0;
}
