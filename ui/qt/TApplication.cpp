#include "TApplication.h"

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

// Windows presses a button whose access key is typed without Alt while a control that takes
// no text, such as the button itself, has the focus. Qt only knows Alt+key; this adds the rest.
bool pressButtonForAccessKey(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto *focused = qobject_cast<QAbstractButton *>(receiver);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (focused == nullptr || key->modifiers() != Qt::NoModifier || key->text().isEmpty()) {
        return false;
    }
    const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(key->key())));
    for (QAbstractButton *button : focused->window()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == typed) {
            button->animateClick();
            return true;
        }
    }
    return false;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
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

void TApplication::reportFailure(std::exception_ptr failure)
{
    QString message;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc &) {
        message = QString::fromLatin1(durvanik::form::kOutOfMemoryMessage.data(),
                                      qsizetype(durvanik::form::kOutOfMemoryMessage.size()));
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = tr("An unexpected error occurred");
    }
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), failureText(message),
                    QMessageBox::Ok, activeWindow());
    box.exec();
}
