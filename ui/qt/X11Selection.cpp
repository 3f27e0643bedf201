// The output's selections on X11: a connection and an unmapped window of the program's own,
// served by a thread of its own (ICCCM: TARGETS, TIMESTAMP and the text targets; a text larger
// than one piece goes by the INCR protocol, a piece each time the reader deletes the last).

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "SelectionServer.h"

namespace selection {

namespace {

using Clock = std::chrono::steady_clock;

// The size of one piece of an incremental transfer, and the largest text sent whole. Readers
// take a transfer of this size in about the time they take xclip's (pieces of 1 MiB); the
// server generates one piece at a time, so that is what it holds.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// How long the clipboard manager may go without asking for anything while it takes the
// clipboard at exit, before the program ends without it: what Qt gives it.
constexpr auto kManagerPatience = std::chrono::seconds(5);

// How long a copy waits for the server to say whether it took the selection.
constexpr auto kOfferPatience = std::chrono::seconds(5);

enum Atom : std::size_t
{
    Clipboard,
    Targets,
    Timestamp,
    Utf8String,
    TextTarget,
    TextPlain,
    TextPlainUtf8,
    Incr,
    ClipboardManager,
    SaveTargets,
    TimeProperty,
    SaveProperty,
    AtomCount
};

constexpr std::array<const char *, AtomCount> kAtomNames = {
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "UTF8_STRING",
    "TEXT",
    "text/plain",
    "text/plain;charset=utf-8",
    "INCR",
    "CLIPBOARD_MANAGER",
    "SAVE_TARGETS",
    "_TEXT2DURVANIK_TIME",
    "_TEXT2DURVANIK_SAVED",
};

// One reader's incremental transfer: the text as it was when asked for, and how much of it has
// gone.
struct Transfer
{
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    Text text;
    std::size_t sent = 0;
    bool closed = false; // the empty closing piece has been written
};

class X11Server final : public Server
{
public:
    X11Server(xcb_connection_t *connection, xcb_window_t window,
              const std::array<xcb_atom_t, AtomCount> &atoms)
        : m_connection(connection), m_window(window), m_atoms(atoms)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~X11Server() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.signal();
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    X11Server(const X11Server &) = delete;
    X11Server &operator=(const X11Server &) = delete;

    bool offer(Kind kind, Text text) noexcept override;

private:
    struct Slot
    {
        // What the selection holds while the server owns it, and since when.
        std::optional<Text> owned;
        xcb_timestamp_t since = XCB_CURRENT_TIME;
        // An offer the thread is to take the selection for, and the answers given so far.
        std::optional<Text> pending;
        std::uint64_t asked = 0;
        std::uint64_t answered = 0;
        bool taken = false;
    };

    void run() noexcept;
    void handle(const xcb_generic_event_t &event);
    void takePending();
    void takeSelections(xcb_timestamp_t time);
    void answer(const xcb_selection_request_event_t &request);
    bool convert(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target, const Text &text,
                 xcb_timestamp_t since);
    void sendPiece(Transfer &transfer);
    void forget(xcb_window_t requestor);
    bool startHandOver();

    xcb_atom_t atom(Atom which) const { return m_atoms[which]; }
    xcb_atom_t selectionAtom(Kind kind) const
    {
        return kind == Kind::Clipboard ? atom(Clipboard) : xcb_atom_t(XCB_ATOM_PRIMARY);
    }
    Slot &slot(Kind kind) { return m_slots[std::size_t(kind)]; }

    xcb_connection_t *const m_connection;
    const xcb_window_t m_window;
    const std::array<xcb_atom_t, AtomCount> m_atoms;
    WakeUp m_wake;

    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::array<Slot, 2> m_slots;
    bool m_stopping = false;
    bool m_failed = false;

    // The thread's own.
    std::list<Transfer> m_transfers;
    std::vector<char> m_piece;
    bool m_awaitingTime = false;
    std::optional<Clock::time_point> m_handOverDeadline;
    std::thread m_thread;
};

// The clipboard is taken anew for every copy, so that programs that watch it see each; the
// primary selection, which a drag changes at every move, only where the server does not own it
// already: its text is replaced in place.
bool X11Server::offer(Kind kind, Text text) noexcept
{
    std::unique_lock lock(m_mutex);
    Slot &s = slot(kind);
    if (m_failed) {
        return false;
    }
    if (kind == Kind::Primary && s.owned) {
        s.owned = std::move(text);
        return true;
    }
    s.pending = std::move(text);
    const std::uint64_t asked = ++s.asked;
    lock.unlock();
    m_wake.signal();
    lock.lock();
    if (!m_answered.wait_for(lock, kOfferPatience,
                             [&] { return s.answered >= asked || m_failed; })) {
        return false;
    }
    return s.answered >= asked && s.taken;
}

void X11Server::run() noexcept
{
    enum : std::uint64_t
    {
        kDisplay,
        kWake
    };
    const Poller poller;
    bool stopping = !poller.valid() ||
                    !poller.add(xcb_get_file_descriptor(m_connection), false, kDisplay) ||
                    !poller.add(m_wake.fd(), false, kWake);
    while (!stopping || m_handOverDeadline) {
        try {
            while (const std::unique_ptr<xcb_generic_event_t, void (*)(void *)> event{
                xcb_poll_for_event(m_connection), std::free}) {
                handle(*event);
            }
        } catch (const std::bad_alloc &) {
            // No memory for a piece or a transfer: that request was refused, and the server
            // goes on with the others.
        }
        if (xcb_connection_has_error(m_connection) != 0 ||
            (stopping && Clock::now() >= *m_handOverDeadline)) {
            break;
        }
        xcb_flush(m_connection);
        int timeout = -1;
        if (m_handOverDeadline) {
            timeout =
                int(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  *m_handOverDeadline - Clock::now())
                                                  .count()));
        }
        Poller::Ready ready{};
        const int count = poller.wait(timeout, ready);
        if (count < 0) {
            break;
        }
        const bool woken =
            std::find(ready.begin(), ready.begin() + count, kWake) != ready.begin() + count;
        if (woken) {
            m_wake.clear();
            bool stop = false;
            {
                const std::lock_guard lock(m_mutex);
                stop = m_stopping;
            }
            if (stop && !stopping) {
                stopping = true;
                if (!startHandOver()) {
                    break;
                }
            }
            takePending();
        }
    }
    const std::lock_guard lock(m_mutex);
    m_failed = true;
    for (Slot &s : m_slots) {
        s.owned.reset();
    }
    m_answered.notify_all();
}

// Asks the server for the time, by a change to a property of the window's own: a selection is
// taken at a time the server gave, not at "now", so that requests older than it are refused.
void X11Server::takePending()
{
    bool pending = false;
    {
        const std::lock_guard lock(m_mutex);
        pending = std::any_of(m_slots.begin(), m_slots.end(),
                              [](const Slot &s) { return s.pending.has_value(); });
    }
    if (pending && !m_awaitingTime) {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, atom(TimeProperty),
                            XCB_ATOM_STRING, 8, 0, nullptr);
        m_awaitingTime = true;
    }
}

void X11Server::takeSelections(xcb_timestamp_t time)
{
    m_awaitingTime = false;
    for (const Kind kind : {Kind::Clipboard, Kind::Primary}) {
        std::optional<Text> text;
        std::uint64_t asked = 0;
        {
            const std::lock_guard lock(m_mutex);
            text = std::exchange(slot(kind).pending, std::nullopt);
            asked = slot(kind).asked;
        }
        if (!text) {
            continue;
        }
        xcb_set_selection_owner(m_connection, m_window, selectionAtom(kind), time);
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, selectionAtom(kind)), nullptr);
        const bool taken = owner != nullptr && owner->owner == m_window;
        std::free(owner);
        const std::lock_guard lock(m_mutex);
        Slot &s = slot(kind);
        s.taken = taken;
        s.answered = asked;
        if (taken) {
            s.owned = std::move(text);
            s.since = time;
        } else {
            s.owned.reset();
        }
        m_answered.notify_all();
    }
}

void X11Server::handle(const xcb_generic_event_t &event)
{
    switch (event.response_type & 0x7f) {
    case 0: { // an error: a reader's window that has gone ends its transfers
        const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
        if (error.error_code == XCB_WINDOW) {
            forget(error.resource_id);
        }
        break;
    }
    case XCB_SELECTION_REQUEST:
        if (m_handOverDeadline) {
            m_handOverDeadline = Clock::now() + kManagerPatience;
        }
        answer(reinterpret_cast<const xcb_selection_request_event_t &>(event));
        break;
    case XCB_SELECTION_CLEAR: {
        const auto &clear = reinterpret_cast<const xcb_selection_clear_event_t &>(event);
        const std::lock_guard lock(m_mutex);
        for (const Kind kind : {Kind::Clipboard, Kind::Primary}) {
            if (clear.selection == selectionAtom(kind)) {
                // Transfers under way keep their own text.
                slot(kind).owned.reset();
            }
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto &change = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (change.window == m_window) {
            if (change.atom == atom(TimeProperty) && m_awaitingTime) {
                takeSelections(change.time);
            }
            break;
        }
        if (change.state != XCB_PROPERTY_DELETE) {
            break;
        }
        const auto found =
            std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer &t) {
                return t.requestor == change.window && t.property == change.atom;
            });
        if (found == m_transfers.end()) {
            break;
        }
        if (m_handOverDeadline) {
            m_handOverDeadline = Clock::now() + kManagerPatience;
        }
        if (found->closed) {
            const xcb_window_t requestor = found->requestor;
            m_transfers.erase(found);
            if (std::none_of(m_transfers.begin(), m_transfers.end(),
                             [&](const Transfer &t) { return t.requestor == requestor; })) {
                const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
            }
        } else {
            sendPiece(*found);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        forget(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window);
        break;
    case XCB_SELECTION_NOTIFY:
        // The clipboard manager's answer to the hand-over: it has taken the clipboard.
        if (reinterpret_cast<const xcb_selection_notify_event_t &>(event).selection ==
            atom(ClipboardManager)) {
            m_handOverDeadline = Clock::now();
        }
        break;
    default:
        break;
    }
}

void X11Server::answer(const xcb_selection_request_event_t &request)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;

    std::optional<Text> text;
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    {
        const std::lock_guard lock(m_mutex);
        for (const Kind kind : {Kind::Clipboard, Kind::Primary}) {
            const Slot &s = slot(kind);
            // A request made before the selection was taken is not this text's.
            if (request.selection == selectionAtom(kind) && s.owned &&
                (request.time == XCB_CURRENT_TIME || std::int32_t(request.time - s.since) >= 0)) {
                text = s.owned;
                since = s.since;
            }
        }
    }
    // An old client names no property: the target is the property then.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    try {
        if (text && convert(request.requestor, property, request.target, *text, since)) {
            notify.property = property;
        }
    } catch (const std::bad_alloc &) {
        // No memory for the piece or the transfer: the reader is told the text cannot be had.
    }
    xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
}

bool X11Server::convert(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target,
                        const Text &text, xcb_timestamp_t since)
{
    if (target == atom(Targets)) {
        const std::array<xcb_atom_t, 7> targets = {
            atom(Targets),   atom(Timestamp),     atom(Utf8String), XCB_ATOM_STRING,
            atom(TextPlain), atom(TextPlainUtf8), atom(TextTarget)};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM,
                            32, std::uint32_t(targets.size()), targets.data());
        return true;
    }
    if (target == atom(Timestamp)) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &since);
        return true;
    }
    // The text is ASCII, the same bytes in every encoding asked for; TEXT is answered as
    // STRING, the MIME types with their own name.
    if (target != atom(Utf8String) && target != XCB_ATOM_STRING && target != atom(TextTarget) &&
        target != atom(TextPlain) && target != atom(TextPlainUtf8)) {
        return false;
    }
    const xcb_atom_t type = target == atom(TextTarget) ? xcb_atom_t(XCB_ATOM_STRING) : target;
    m_piece.resize(kPiece);
    const std::size_t size = text.end - text.start;
    if (size <= kPiece) {
        const std::size_t written = text.write(0, m_piece.data(), kPiece);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            std::uint32_t(written), m_piece.data());
        return true;
    }
    // A transfer that the same reader starts again on the same property replaces the old one.
    m_transfers.remove_if(
        [&](const Transfer &t) { return t.requestor == requestor && t.property == property; });
    m_transfers.push_back({requestor, property, type, text});
    // Told of the reader's deletions, and of its window going away.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
    // The size is a lower bound where it does not fit in 32 bits, as the protocol allows.
    const auto bound = std::uint32_t(std::min<std::size_t>(size, UINT32_MAX));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, atom(Incr), 32, 1,
                        &bound);
    return true;
}

// The next piece, generated from the text where the last ended; after the last, an empty one.
void X11Server::sendPiece(Transfer &transfer)
{
    m_piece.resize(kPiece);
    const std::size_t written = transfer.text.write(transfer.sent, m_piece.data(), kPiece);
    transfer.sent += written;
    transfer.closed = written == 0;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                        transfer.type, 8, std::uint32_t(written), m_piece.data());
}

void X11Server::forget(xcb_window_t requestor)
{
    m_transfers.remove_if([&](const Transfer &t) { return t.requestor == requestor; });
}

// At exit, the clipboard is handed to the clipboard manager where one runs: it is asked to
// save it (SAVE_TARGETS), reads it from this thread, and says when it has. Returns false where
// there is nothing to hand over.
bool X11Server::startHandOver()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!slot(Kind::Clipboard).owned) {
            return false;
        }
    }
    xcb_get_selection_owner_reply_t *manager = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom(ClipboardManager)), nullptr);
    const bool present = manager != nullptr && manager->owner != XCB_NONE;
    std::free(manager);
    if (!present) {
        return false;
    }
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    {
        const std::lock_guard lock(m_mutex);
        since = slot(Kind::Clipboard).since;
    }
    xcb_convert_selection(m_connection, m_window, atom(ClipboardManager), atom(SaveTargets),
                          atom(SaveProperty), since);
    m_handOverDeadline = Clock::now() + kManagerPatience;
    return true;
}

} // namespace

std::unique_ptr<Server> x11Server() noexcept
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    try {
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (std::size_t i = 0; i < AtomCount; ++i) {
            cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kAtomNames[i])),
                                         kAtomNames[i]);
        }
        std::array<xcb_atom_t, AtomCount> atoms{};
        bool complete = true;
        for (std::size_t i = 0; i < AtomCount; ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            complete = complete && reply != nullptr;
            atoms[i] = reply != nullptr ? reply->atom : XCB_NONE;
            std::free(reply);
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (!complete || screen == nullptr) {
            xcb_disconnect(connection);
            return nullptr;
        }
        // Unmapped, and told of changes to its own properties: that is how it learns the time.
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_flush(connection);
        return std::make_unique<X11Server>(connection, window, atoms);
    } catch (...) { // no memory, or no thread to be had: the toolkit's clipboard serves
        xcb_disconnect(connection);
        return nullptr;
    }
}

} // namespace selection
