#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include <QGuiApplication>
#include <QLatin1String>

#include "FormPlatform.h"
#include "MainF.h"
#include "TApplication.h"

namespace {

// Qt 6.4 does not fail cleanly when the address space runs short while it starts: it waits for
// threads it could not start (the accessibility bus's, the painter's pool) and hangs with no
// window, or ends in std::terminate. So the program first makes sure a start's worth of room is
// there. A start here takes some 370 MiB beyond the libraries, most of it only reserved (thread
// stacks and their allocation arenas); below about 256 MiB Qt was seen to hang or abort.
bool roomToStart() noexcept
{
    constexpr std::size_t kStartRoom = std::size_t{256} << 20;
    // Reserved, never touched: it counts against the address-space and data limits (and the
    // commit limit, where the system keeps one) but takes no memory.
    void *room = mmap(nullptr, kStartRoom, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        return false;
    }
    munmap(room, kStartRoom);
    return true;
}

int cannotStart()
{
    std::fputs("text2durvanik: there is not enough memory to start\n", stderr);
    return EXIT_FAILURE;
}

int run(int argc, char *argv[])
{
    // The program takes no command-line option, so Qt's own (-platform, -style, -reverse...)
    // are not handed on either: Qt sees the program's name alone.
    char name[] = "text2durvanik";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 ? argv[0] : name, nullptr};
    TApplication application(qtArgc, qtArgv);

    TMainForm MainForm;
    formplatform::centreOnPrimaryScreen(MainForm);
    MainForm.show();
    const int status = TApplication::exec();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt 6.4's Wayland client now and then deadlocks tearing down its connection (its
        // event thread waits in wl_display_read_events for a read that the main thread, which
        // waits for that thread, never does), and the program would stay on with its window
        // closed. It keeps nothing, and on Wayland its clipboard goes with it either way: it
        // ends here, without the teardown.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!roomToStart()) {
        return cannotStart();
    }
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Only the start can get here: once the window is up, the application reports
        // failures in the window and goes on.
        return cannotStart();
    }
}
