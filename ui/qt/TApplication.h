#pragma once

// The application object: a failure that escapes an event handler is shown to the user and
// the program goes on; and push buttons take their access keys as Windows does.

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>
#include <utility>

class QMessageBox;

namespace selection {
class Server;
}

class TApplication final : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Wraps a handler bound to a signal so that a failure is reported where the handler is
    // called. Exceptions must not unwind through Qt's own frames, which are built without
    // exception support: what they hold (the event being delivered, for one) would be lost.
    template <typename Object, typename Handler>
    static auto guarded(Object *object, Handler handler)
    {
        return [object, handler] {
            try {
                (object->*handler)();
            } catch (...) {
                reportFailure(std::current_exception());
            }
        };
    }

    // Shows failure in a message box captioned with the application's title. Never fails:
    // memory kept back is released for the report, and where even the box cannot be had, the
    // message goes to standard error.
    static void reportFailure(std::exception_ptr failure) noexcept;

    // The server of the output box's copies, started at the first; none where the display has
    // none, or where there is no application.
    static selection::Server *selectionServer() noexcept;

private:
    // The failure box, built while memory is plentiful and shown for every report: building
    // it looks its stop icon up in the icon theme, which was seen to crash Qt where memory
    // was short.
    std::unique_ptr<QMessageBox> m_failureBox;
    std::unique_ptr<selection::Server> m_selectionServer;
    bool m_selectionServerTried = false;
};
