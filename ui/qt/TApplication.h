#pragma once

// The application object: a failure that escapes an event handler is shown to the user and
// the program goes on; and push buttons take their access keys as Windows does.

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

class TApplication final : public QApplication
{
public:
    TApplication(int &argc, char **argv);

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
    // memory kept back is released for the report, and a failure while reporting is dropped.
    static void reportFailure(std::exception_ptr failure) noexcept;
};
