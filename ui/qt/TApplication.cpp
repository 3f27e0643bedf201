#include "TApplication.h"

#include <new>
#include <string>
#include <string_view>

#include <unistd.h>

#include <QAbstractButton>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcutEvent>
#include <QWidget>

#include "durvanik/Version.h"
#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "QtText.h"
#include "SelectionServer.h"

namespace {

// Qt knows only Alt+C as the access key of a button captioned "&C...". Windows also takes
// Alt+Shift+C, and C or Shift+C typed while the button has the focus: the window's rule
// (durvanik::form::pressesAccessKey) decides, and this presses the button it names.
//
// Either way the button is pressed at once, as the Windows dialog manager presses it, not the
// animated way Qt presses it for Alt+C, a moment later: keys typed after the access key must
// find the button's work done (the output converted), not act on what came before it.
bool pressButtonForAccessKey(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        auto *button = qobject_cast<QAbstractButton *>(receiver);
        if (button == nullptr || static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
            return false;
        }
        button->click();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(receiver);
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (widget == nullptr || key->text().isEmpty() || key->key() >= 0x80 ||
        (modifiers & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier))) {
        return false;
    }
    const char letter = char(key->key());
    for (QAbstractButton *button : widget->window()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() &&
            durvanik::form::pressesAccessKey(button->text().toStdString(), letter,
                                             modifiers & Qt::AltModifier,
                                             modifiers & Qt::ControlModifier, button == widget)) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    durvanik::form::takeReportReserve();
    setApplicationName(QStringLiteral("text2durvanik"));
    // Set before any window exists, so no other name is ever shown for the program.
    setApplicationDisplayName(qttext::latin1(durvanik::form::kCaption));
    setApplicationVersion(QString::fromLatin1(durvanik::product::kVersion));
    // Lets Wayland compositors and task bars match the windows to the desktop entry and icon.
    setDesktopFileName(QString::fromLatin1(durvanik::product::kAppId));
    setWindowIcon(QIcon(QStringLiteral(":/text2durvanik.png")));
    m_failureBox = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationDisplayName(),
                                                 QString(), QMessageBox::Ok);
}

// The selection server goes first, while the application is whole: on X11 it hands the
// clipboard to the clipboard manager before the program ends.
TApplication::~TApplication()
{
    m_selectionServer.reset();
}

selection::Server *TApplication::selectionServer() noexcept
{
    auto *application = dynamic_cast<TApplication *>(instance());
    if (application == nullptr) {
        return nullptr;
    }
    if (!application->m_selectionServerTried) {
        application->m_selectionServerTried = true;
        application->m_selectionServer = selection::Server::forThisDisplay();
    }
    return application->m_selectionServer.get();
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

namespace {

// The report where no box can be had: one line on standard error, written without taking
// memory.
void writeReport(std::string_view text) noexcept
{
    constexpr std::string_view kProgram = "text2durvanik: ";
    (void)!write(STDERR_FILENO, kProgram.data(), kProgram.size());
    (void)!write(STDERR_FILENO, text.data(), text.size());
    (void)!write(STDERR_FILENO, "\n", 1);
}

} // namespace

void TApplication::reportFailure(std::exception_ptr failure) noexcept
{
    durvanik::form::reportOnce([&failure] {
        std::string text;
        try {
            text = durvanik::form::failureText(std::move(failure));
            auto *application = dynamic_cast<TApplication *>(instance());
            if (application == nullptr) {
                throw std::bad_alloc(); // no application, and so no box: standard error
            }
            QMessageBox *box = application->m_failureBox.get();
            // Over the window in use while it is up (not over itself, which may still be the
            // active window just after a report), and nobody's child after, so that it lives
            // as long as the program.
            box->setText(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
            QWidget *owner = activeWindow();
            box->setParent(owner != box ? owner : nullptr, box->windowFlags());
            box->exec();
            box->setParent(nullptr, box->windowFlags());
        } catch (...) {
            writeReport(text.empty() ? durvanik::form::kOutOfMemoryMessage : text);
        }
    });
}
