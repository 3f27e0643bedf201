// An X11 program that pastes slowly: asks for a selection's text as UTF-8 and, where it comes in
// pieces (the INCR protocol, for texts larger than one request), waits before taking each piece,
// as a busy or remote reader does. Writes what it got to a file and exits 0 once the transfer
// is complete; exits 1 when none comes or the owner stops answering.
// Usage: slow_selection_reader CLIPBOARD|PRIMARY OUTPUT DELAY_MS

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Waits up to seconds for an event of type on window; false when none came.
bool waitFor(Display *display, Window window, int type, XEvent &event, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, window, type, &event)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Takes the property whole and deletes it, which tells the owner to send the next piece.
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
        out.append(reinterpret_cast<const char *>(data), bytes);
        offset += long(bytes / 4);
        XFree(data);
        if (after == 0) {
            break;
        }
    }
    XDeleteProperty(display, window, property);
    XFlush(display);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: slow_selection_reader CLIPBOARD|PRIMARY OUTPUT DELAY_MS\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("slow_selection_reader: no display\n", stderr);
        return 1;
    }
    const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));
    const Atom selection = XInternAtom(display, argv[1], False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "SLOW_READER_TEXT", False);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XConvertSelection(display, selection, utf8, property, window, CurrentTime);
    XFlush(display);

    XEvent event{};
    if (!waitFor(display, window, SelectionNotify, event) || event.xselection.property == None) {
        std::fputs("slow_selection_reader: the owner sent nothing\n", stderr);
        return 1;
    }
    std::string text;
    Atom type = None;
    if (!takeProperty(display, window, property, text, type)) {
        return 1;
    }
    int pieces = 1;
    if (type == incr) {
        text.clear();
        pieces = 0;
        for (;;) {
            do {
                if (!waitFor(display, window, PropertyNotify, event)) {
                    std::fprintf(stderr, "slow_selection_reader: cut off after %d pieces\n",
                                 pieces);
                    return 1;
                }
            } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
            std::this_thread::sleep_for(delay);
            const std::size_t before = text.size();
            if (!takeProperty(display, window, property, text, type)) {
                return 1;
            }
            if (text.size() == before) {
                break; // the empty piece ends the transfer
            }
            ++pieces;
        }
    }
    std::ofstream(argv[2], std::ios::binary) << text;
    std::fprintf(stderr, "slow_selection_reader: %zu bytes in %d pieces\n", text.size(), pieces);
    XCloseDisplay(display);
    return 0;
}
