#include "TApplication.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <QAbstractButton>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QWidget>

#include "durvanik/Version.h"
#include "durvanik/view/FormRules.h"

namespace {

// Windows matches an access key whatever the Shift key says: Alt+Shift+C presses the button
// whose access key is C, and so does C or Shift+C typed while a control that takes no text,
// such as the button itself, has the focus. Qt only knows Alt+C; this adds the rest.
bool pressButtonForAccessKey(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(receiver);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (widget == nullptr || key->text().isEmpty()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const bool onButton = qobject_cast<QAbstractButton *>(widget) != nullptr &&
                          (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    const bool altShift = modifiers == (Qt::AltModifier | Qt::ShiftModifier);
    if (!onButton && !altShift) {
        return false;
    }
    const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(key->key())));
    for (QAbstractButton *button : widget->window()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == typed) {
            button->animateClick();
            return true;
        }
    }
    return false;
}

// Memory kept back for reporting a failure: released before the report is built, so that a
// report of running out of memory has room to be shown, and taken again afterwards.
constexpr std::size_t kReserveSize = 4 * 1024 * 1024;
std::unique_ptr<char[]> g_reserve;
bool g_reporting = false;

void takeReserve() noexcept
{
    if (!g_reserve) {
        g_reserve.reset(new (std::nothrow) char[kReserveSize]);
        if (g_reserve) {
            std::memset(g_reserve.get(), 0, kReserveSize); // really there, not just promised
        }
    }
}

QString failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc &) {
        return QString::fromLatin1(durvanik::form::kOutOfMemoryMessage.data(),
                                   qsizetype(durvanik::form::kOutOfMemoryMessage.size()));
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return TApplication::tr("An unexpected error occurred");
    }
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    takeReserve();
    setApplicationName(QStringLiteral("text2durvanik"));
    setApplicationVersion(QString::fromLatin1(durvanik::product::kVersion));
    // Lets Wayland compositors and task bars match the windows to the desktop entry and icon.
    setDesktopFileName(QString::fromLatin1(durvanik::product::kAppId));
    setWindowIcon(QIcon(QStringLiteral(":/text2durvanik.png")));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // The last line of defence for event handlers; handlers bound to signals are guarded
    // where they are called (see guarded()).
    try {
        if (pressButtonForAccessKey(receiver, event)) {
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportFailure(std::current_exception());
    }
    return false;
}

QString TApplication::failureText(const QString &message)
{
    const std::u16string text = durvanik::form::failureText(std::u16string_view(
        reinterpret_cast<const char16_t *>(message.utf16()), std::size_t(message.size())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

void TApplication::reportFailure(std::exception_ptr failure) noexcept
{
    // A failure while a report is up (the report's own, or one in the events its box handles)
    // is not reported again: the first box is still there to be closed.
    if (g_reporting) {
        return;
    }
    g_reporting = true;
    g_reserve.reset();
    try {
        QMessageBox box(QMessageBox::Critical, applicationDisplayName(),
                        failureText(failureMessage(std::move(failure))), QMessageBox::Ok,
                        activeWindow());
        box.exec();
    } catch (...) {
        // Not even the report could be built; the program goes on without it.
    }
    g_reporting = false;
    takeReserve();
}
