#pragma once

// The output box's copies, served to other programs by the program's own code from a thread of
// its own: a program that pastes reads at its own pace, in pieces generated from the result as
// it asks (the whole text, about thirteen times the input, is never held), whatever the
// window's own thread is doing, and a reader that stops holds up only its own transfer. The
// toolkit's clipboard serves a copy from the window's thread, and Qt 6.4 writes a Wayland
// paste whole with one blocking write there: a reader that stopped froze the window.
//
// On X11 the server has a connection of its own; on Wayland it has objects of its own on the
// toolkit's connection, whose events it takes in its thread. The input box's copies stay the
// toolkit's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "durvanik/Conversion.h"

namespace selection {

enum class Kind
{
    Clipboard,
    Primary
};

// A part of a result, as it was when copied.
struct Text
{
    std::shared_ptr<const durvanik::SourceText> source;
    std::size_t start = 0;
    std::size_t end = 0;

    // Writes the text from offset at (from start) on into out, at most size bytes, and returns
    // how many it wrote: none once the whole text has been written.
    std::size_t write(std::size_t at, char *out, std::size_t size) const noexcept;
};

class Server
{
public:
    virtual ~Server() = default;

    // Offers text as kind's selection, to every program that asks for it until another program
    // takes the selection. Returns false where the selection could not be taken (the caller
    // then hands the copy to the toolkit). Never throws.
    virtual bool offer(Kind kind, Text text) noexcept = 0;

    // The server for the display the application runs on, or none where there is none: another
    // platform plugin, or a display the server cannot reach. Never throws.
    static std::unique_ptr<Server> forThisDisplay() noexcept;
};

// The servers for each kind of display, or none where they cannot be had.
std::unique_ptr<Server> x11Server() noexcept;
std::unique_ptr<Server> waylandServer() noexcept;

// A file descriptor, closed with its owner; -1 where it could not be had.
class OwnedFd
{
public:
    explicit OwnedFd(int fd) noexcept : m_fd(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};

// What both servers' threads wait on, beside their display: a wake-up from another thread.
class WakeUp
{
public:
    WakeUp();

    int fd() const noexcept { return m_fd.get(); }
    bool valid() const noexcept { return m_fd.valid(); }
    void signal() const noexcept;
    void clear() const noexcept;

private:
    OwnedFd m_fd;
};

// What a server's thread waits on (epoll): its display's connection, its wake-up and the pipes
// it writes into, each with a key of the caller's that a wait hands back.
class Poller
{
public:
    Poller();

    bool valid() const noexcept { return m_fd.valid(); }
    // Waits for fd to be readable, or writable where output is true.
    bool add(int fd, bool output, std::uint64_t key) const noexcept;
    void remove(int fd) const noexcept;
    // Waits up to timeout milliseconds (for ever where it is negative) and writes the keys of
    // the descriptors that are ready, up to ready's size; returns how many, or -1 where the
    // wait failed.
    using Ready = std::array<std::uint64_t, 16>;
    int wait(int timeout, Ready &ready) const noexcept;

private:
    OwnedFd m_fd;
};

// Blocks SIGPIPE in the calling thread, so that a write to a reader that has gone returns
// EPIPE there instead of ending the program.
void ignoreBrokenPipes() noexcept;

} // namespace selection
