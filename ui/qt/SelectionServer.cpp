#include "SelectionServer.h"

#include <algorithm>
#include <csignal>
#include <cstdint>

#include <pthread.h>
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

WakeUp::WakeUp() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeUp::~WakeUp()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void WakeUp::signal() const noexcept
{
    const std::uint64_t one = 1;
    (void)!::write(m_fd, &one, sizeof one);
}

void WakeUp::clear() const noexcept
{
    std::uint64_t count = 0;
    (void)!::read(m_fd, &count, sizeof count);
}

void ignoreBrokenPipes() noexcept
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

} // namespace selection
