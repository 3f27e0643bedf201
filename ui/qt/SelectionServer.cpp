#include "SelectionServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QString>

namespace selection {

std::size_t Text::write(std::size_t at, char *out, std::size_t size) const noexcept
{
    const std::size_t from = std::min(start + at, end);
    return source->write(from, std::min(end, from + size), out);
}

std::unique_ptr<Server> Server::forThisDisplay() noexcept
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        return x11Server();
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        return waylandServer();
    }
    return nullptr;
}

OwnedFd::~OwnedFd()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

WakeUp::WakeUp() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// Through eventfd's own calls: a read() of a size the compiler knows is left unchecked by
// fortification, which Debian's package checks report.
void WakeUp::signal() const noexcept
{
    eventfd_write(m_fd.get(), 1);
}

void WakeUp::clear() const noexcept
{
    eventfd_t count = 0;
    eventfd_read(m_fd.get(), &count);
}

Poller::Poller() : m_fd(epoll_create1(EPOLL_CLOEXEC)) {}

bool Poller::add(int fd, bool output, std::uint64_t key) const noexcept
{
    epoll_event event{};
    event.events = output ? EPOLLOUT : EPOLLIN;
    event.data.u64 = key;
    return epoll_ctl(m_fd.get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

void Poller::remove(int fd) const noexcept
{
    epoll_ctl(m_fd.get(), EPOLL_CTL_DEL, fd, nullptr);
}

// epoll rather than poll: a poll of a count the compiler knows, or of a vector's array, is left
// unchecked by fortification, which Debian's package checks report.
int Poller::wait(int timeout, Ready &ready) const noexcept
{
    std::array<epoll_event, std::tuple_size_v<Ready>> events{};
    int count = 0;
    do {
        count = epoll_wait(m_fd.get(), events.data(), int(events.size()), timeout);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        ready[std::size_t(i)] = events[std::size_t(i)].data.u64;
    }
    return count;
}

void ignoreBrokenPipes() noexcept
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

} // namespace selection
