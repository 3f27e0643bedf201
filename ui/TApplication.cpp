/*
 * Runs each event's dispatch inside a try block, first offering key presses to the access-key rule
 * and passing the rest to QApplication. An exception that escapes a handler ends in a modal
 * message box, and the event then counts as not handled.
 */
#include "TApplication.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QWidget>

#include <exception>
#include <new>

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
    // Shift or any other modifier rules the key out, as does a key that produces no text, such as
    // an arrow.
    if (focused == nullptr || key->modifiers() != Qt::NoModifier || key->text().isEmpty()) {
        return false;
    }
    // Built in the form mnemonic() returns, so "&Convert" matches a typed c as Alt+C; a caption
    // without a mnemonic gives an empty sequence and never matches.
    const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(key->key())));
    for (QAbstractButton *button : focused->window()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == typed) {
            // The click follows from a timer, so its handlers run in a later event, which passes
            // through notify() again.
            button->animateClick();
            return true;
        }
    }
    return false;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        if (pressButtonForAccessKey(receiver, event)) {
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler has to stand first.
        reportFailure(tr("There is not enough memory to complete this command"));
    } catch (const std::exception &e) {
        reportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFailure(tr("An unexpected error occurred"));
    }
    return false;
}

QString TApplication::failureText(const QString &message)
{
    // "Disk full" gains a stop; "Failed!" does not, as "!" sorts before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void TApplication::reportFailure(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), failureText(message),
                    QMessageBox::Ok, activeWindow());
    box.exec();
}
