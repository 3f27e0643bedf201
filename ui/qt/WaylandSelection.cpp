// The output's selections on Wayland: data sources of the program's own (the clipboard's, and
// the primary selection's where the compositor has one) on the toolkit's connection, in an
// event queue that a thread of the program's own dispatches. A paste asks the source to write
// into a pipe; the thread writes the text into it a piece at a time, as fast as the reader
// takes it, and a reader that stops holds up nothing but its own pipe.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <wayland-client.h>

#include <QByteArray>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include "SelectionServer.h"
#include "primary-selection-unstable-v1-client-protocol.h"

namespace selection {

namespace {

// What one write may take: a pipe holds 64 KiB unless its reader made it larger. What a write
// leaves is generated again for the next, from where the reader got to; larger pieces into
// such a pipe, or a larger pipe, made the reads no faster (1.2 to 2 times as slow at 128 KiB).
constexpr std::size_t kPiece = 64 * 1024;

// What the output is offered as: the MIME types, and the names X11 programs under Xwayland
// and the toolkits ask for.
constexpr const char *kTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                                  "TEXT"};

// One reader's pipe, and how much of the text has gone into it.
struct Transfer
{
    int fd;
    Text text;
    std::size_t sent = 0;
};

// The keys the thread's waits hand back: a transfer's is its address, never one of these.
constexpr std::uint64_t kDisplayKey = 0;
constexpr std::uint64_t kWakeKey = 1;
std::uint64_t keyOf(const Transfer &transfer)
{
    return reinterpret_cast<std::uintptr_t>(&transfer);
}

class WaylandServer;

// A source of the program's own, until the compositor cancels it: its text, which the primary
// selection's replaces in place as a drag goes on.
struct Source
{
    WaylandServer *server;
    Kind kind;
    wl_data_source *data = nullptr;
    zwp_primary_selection_source_v1 *primary = nullptr;
    Text text;
};

class WaylandServer final : public Server
{
public:
    WaylandServer(wl_display *display, wl_event_queue *queue, wl_seat *seat)
        : m_display(display), m_queue(queue), m_seat(seat)
    {}
    ~WaylandServer() override;
    WaylandServer(const WaylandServer &) = delete;
    WaylandServer &operator=(const WaylandServer &) = delete;

    // Binds the compositor's data device managers on the server's queue, and starts the thread.
    bool start();

    bool offer(Kind kind, Text text) noexcept override;

    // Events, in the server's thread.
    void global(wl_registry *registry, std::uint32_t name, const char *interface,
                std::uint32_t version);
    void send(Source &source, int fd);
    void cancelled(Source &source);

private:
    void run() noexcept;
    void write(Transfer &transfer, bool &done);
    std::uint32_t serial() const;

    wl_display *const m_display;
    wl_event_queue *const m_queue;
    wl_seat *const m_seat;
    wl_data_device_manager *m_manager = nullptr;
    wl_data_device *m_device = nullptr;
    zwp_primary_selection_device_manager_v1 *m_primaryManager = nullptr;
    zwp_primary_selection_device_v1 *m_primaryDevice = nullptr;
    WakeUp m_wake;
    Poller m_poller;

    std::mutex m_mutex;
    // Every source not yet cancelled; the last of each kind is the selection.
    std::list<Source> m_sources;
    bool m_stopping = false;
    bool m_failed = false;

    // The thread's own.
    std::list<Transfer> m_transfers;
    std::vector<char> m_piece;
    std::thread m_thread;
};

// The listeners: what the server takes of its objects' events, in its thread.

void onGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
              std::uint32_t version)
{
    static_cast<WaylandServer *>(data)->global(registry, name, interface, version);
}
void onGlobalRemove(void *, wl_registry *, std::uint32_t) {}
constexpr wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

// A paste and the end of a source, alike for the clipboard's and the primary selection's.
template <typename Proxy>
void onSend(void *data, Proxy *, const char *, std::int32_t fd)
{
    auto *source = static_cast<Source *>(data);
    source->server->send(*source, fd);
}
template <typename Proxy>
void onCancelled(void *data, Proxy *)
{
    auto *source = static_cast<Source *>(data);
    source->server->cancelled(*source);
}

void onTarget(void *, wl_data_source *, const char *) {}
void onDropPerformed(void *, wl_data_source *) {}
void onDropFinished(void *, wl_data_source *) {}
void onAction(void *, wl_data_source *, std::uint32_t) {}
constexpr wl_data_source_listener kDataSource = {
    onTarget,        onSend<wl_data_source>, onCancelled<wl_data_source>,
    onDropPerformed, onDropFinished,         onAction};
constexpr zwp_primary_selection_source_v1_listener kPrimarySource = {
    onSend<zwp_primary_selection_source_v1>, onCancelled<zwp_primary_selection_source_v1>};

// The devices tell of every selection, the program's own included; the server reads none, and
// lets each offer go as soon as the next selection replaces it.
void onDataOffer(void *, wl_data_device *, wl_data_offer *) {}
void onEnter(void *, wl_data_device *, std::uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t,
             wl_data_offer *)
{}
void onLeave(void *, wl_data_device *) {}
void onMotion(void *, wl_data_device *, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void onDrop(void *, wl_data_device *) {}
void onSelection(void *, wl_data_device *, wl_data_offer *offer)
{
    if (offer != nullptr) {
        wl_data_offer_destroy(offer);
    }
}
constexpr wl_data_device_listener kDataDevice = {onDataOffer, onEnter, onLeave,
                                                 onMotion,    onDrop,  onSelection};

void onPrimaryOffer(void *, zwp_primary_selection_device_v1 *, zwp_primary_selection_offer_v1 *) {}
void onPrimarySelection(void *, zwp_primary_selection_device_v1 *,
                        zwp_primary_selection_offer_v1 *offer)
{
    if (offer != nullptr) {
        zwp_primary_selection_offer_v1_destroy(offer);
    }
}
constexpr zwp_primary_selection_device_v1_listener kPrimaryDevice = {onPrimaryOffer,
                                                                     onPrimarySelection};

WaylandServer::~WaylandServer()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.signal();
        m_thread.join();
    }
    for (const Transfer &transfer : m_transfers) {
        close(transfer.fd);
    }
    for (const Source &source : m_sources) {
        if (source.data != nullptr) {
            wl_data_source_destroy(source.data);
        }
        if (source.primary != nullptr) {
            zwp_primary_selection_source_v1_destroy(source.primary);
        }
    }
    if (m_device != nullptr) {
        wl_data_device_destroy(m_device);
    }
    if (m_primaryDevice != nullptr) {
        zwp_primary_selection_device_v1_destroy(m_primaryDevice);
    }
    if (m_manager != nullptr) {
        wl_data_device_manager_destroy(m_manager);
    }
    if (m_primaryManager != nullptr) {
        zwp_primary_selection_device_manager_v1_destroy(m_primaryManager);
    }
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

bool WaylandServer::start()
{
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
    if (wrapper == nullptr) {
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (registry == nullptr) {
        return false;
    }
    wl_registry_add_listener(registry, &kRegistry, this);
    const int roundTrip = wl_display_roundtrip_queue(m_display, m_queue);
    wl_registry_destroy(registry);
    if (roundTrip < 0 || m_manager == nullptr) {
        return false;
    }
    m_device = wl_data_device_manager_get_data_device(m_manager, m_seat);
    wl_data_device_add_listener(m_device, &kDataDevice, this);
    if (m_primaryManager != nullptr) {
        m_primaryDevice =
            zwp_primary_selection_device_manager_v1_get_device(m_primaryManager, m_seat);
        zwp_primary_selection_device_v1_add_listener(m_primaryDevice, &kPrimaryDevice, this);
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void WaylandServer::global(wl_registry *registry, std::uint32_t name, const char *interface,
                           std::uint32_t version)
{
    if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0 &&
        m_manager == nullptr) {
        m_manager = static_cast<wl_data_device_manager *>(wl_registry_bind(
            registry, name, &wl_data_device_manager_interface, std::min(version, 3U)));
    } else if (std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) ==
                   0 &&
               m_primaryManager == nullptr) {
        m_primaryManager = static_cast<zwp_primary_selection_device_manager_v1 *>(wl_registry_bind(
            registry, name, &zwp_primary_selection_device_manager_v1_interface, 1));
    }
}

// The serial of the user's last key or click, which the compositor asks of a new selection.
std::uint32_t WaylandServer::serial() const
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native == nullptr
               ? 0
               : std::uint32_t(reinterpret_cast<quintptr>(
                     native->nativeResourceForIntegration(QByteArrayLiteral("serial"))));
}

// The clipboard gets a new source for every copy, so that programs that watch it see each;
// the primary selection, which a drag changes at every move, keeps its source while it is the
// selection, with the text replaced.
bool WaylandServer::offer(Kind kind, Text text) noexcept
{
    try {
        const std::lock_guard lock(m_mutex);
        if (m_failed || (kind == Kind::Primary && m_primaryDevice == nullptr)) {
            return false;
        }
        const auto current = std::find_if(m_sources.rbegin(), m_sources.rend(),
                                          [&](const Source &s) { return s.kind == kind; });
        if (kind == Kind::Primary && current != m_sources.rend()) {
            current->text = std::move(text);
            return true;
        }
        Source &source =
            m_sources.emplace_back(Source{this, kind, nullptr, nullptr, std::move(text)});
        if (kind == Kind::Clipboard) {
            source.data = wl_data_device_manager_create_data_source(m_manager);
            wl_data_source_add_listener(source.data, &kDataSource, &source);
            for (const char *type : kTypes) {
                wl_data_source_offer(source.data, type);
            }
            wl_data_device_set_selection(m_device, source.data, serial());
        } else {
            source.primary =
                zwp_primary_selection_device_manager_v1_create_source(m_primaryManager);
            zwp_primary_selection_source_v1_add_listener(source.primary, &kPrimarySource, &source);
            for (const char *type : kTypes) {
                zwp_primary_selection_source_v1_offer(source.primary, type);
            }
            zwp_primary_selection_device_v1_set_selection(m_primaryDevice, source.primary,
                                                          serial());
        }
        // Written now, not when the toolkit next writes: the next paste may come at once.
        wl_display_flush(m_display);
        return true;
    } catch (const std::bad_alloc &) {
        return false; // the toolkit's clipboard takes the copy
    }
}

void WaylandServer::send(Source &source, int fd)
{
    try {
        std::optional<Text> text;
        {
            const std::lock_guard lock(m_mutex);
            text = source.text;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const Transfer &transfer = m_transfers.emplace_back(Transfer{fd, std::move(*text)});
        if (!m_poller.add(fd, true, keyOf(transfer))) {
            m_transfers.pop_back();
            close(fd);
        }
    } catch (const std::bad_alloc &) {
        close(fd); // no memory for the transfer: the reader gets nothing, and knows at once
    }
}

void WaylandServer::cancelled(Source &source)
{
    if (source.data != nullptr) {
        wl_data_source_destroy(source.data);
    }
    if (source.primary != nullptr) {
        zwp_primary_selection_source_v1_destroy(source.primary);
    }
    const std::lock_guard lock(m_mutex);
    m_sources.remove_if([&](const Source &s) { return &s == &source; });
}

// As much as the pipe takes now, a piece at a time; done once it has all, or its reader has
// gone.
void WaylandServer::write(Transfer &transfer, bool &done)
{
    m_piece.resize(kPiece);
    while (true) {
        const std::size_t size = transfer.text.write(transfer.sent, m_piece.data(), kPiece);
        if (size == 0) {
            done = true;
            return;
        }
        const ssize_t written = ::write(transfer.fd, m_piece.data(), size);
        if (written < 0) {
            done = errno != EAGAIN && errno != EINTR;
            return;
        }
        transfer.sent += std::size_t(written);
        if (std::size_t(written) < size) {
            return;
        }
    }
}

void WaylandServer::run() noexcept
{
    ignoreBrokenPipes();
    bool connected = m_poller.valid() &&
                     m_poller.add(wl_display_get_fd(m_display), false, kDisplayKey) &&
                     m_poller.add(m_wake.fd(), false, kWakeKey);
    while (connected) {
        while (connected && wl_display_prepare_read_queue(m_display, m_queue) != 0) {
            connected = wl_display_dispatch_queue_pending(m_display, m_queue) >= 0;
        }
        if (!connected) {
            break;
        }
        wl_display_flush(m_display);
        Poller::Ready ready{};
        const int count = std::max(0, m_poller.wait(-1, ready));
        const auto end = ready.begin() + count;
        if (std::find(ready.begin(), end, kDisplayKey) != end) {
            wl_display_read_events(m_display);
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0) {
            break;
        }
        if (std::find(ready.begin(), end, kWakeKey) != end) {
            m_wake.clear();
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
        }
        for (auto key = ready.begin(); key != end; ++key) {
            const auto transfer = std::find_if(m_transfers.begin(), m_transfers.end(),
                                               [&](const Transfer &t) { return keyOf(t) == *key; });
            if (transfer == m_transfers.end()) {
                continue;
            }
            bool done = false;
            write(*transfer, done);
            if (done) {
                m_poller.remove(transfer->fd);
                close(transfer->fd);
                m_transfers.erase(transfer);
            }
        }
    }
    const std::lock_guard lock(m_mutex);
    m_failed = true;
}

} // namespace

std::unique_ptr<Server> waylandServer() noexcept
{
    try {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        if (native == nullptr) {
            return nullptr;
        }
        auto *display = static_cast<wl_display *>(
            native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")));
        auto *seat = static_cast<wl_seat *>(
            native->nativeResourceForIntegration(QByteArrayLiteral("wl_seat")));
        if (display == nullptr || seat == nullptr) {
            return nullptr;
        }
        wl_event_queue *queue = wl_display_create_queue(display);
        if (queue == nullptr) {
            return nullptr;
        }
        auto server = std::make_unique<WaylandServer>(display, queue, seat);
        if (!server->start()) {
            return nullptr;
        }
        return server;
    } catch (...) { // no memory, or no thread to be had: the toolkit's clipboard serves
        return nullptr;
    }
}

} // namespace selection
