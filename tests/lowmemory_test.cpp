// Running out of memory in the window: the failure report cannot fail itself, and the window
// goes on. Memory runs out through a failing allocator and through an address-space limit.

#include <cstdlib>
#include <functional>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include "durvanik/Conversion.h"
#include "InputCodes.h"
#include "MainF.h"
#include "QtSourceView.h"
#include "ModalSupport.h"
#include "support/FailingNew.h"
#include "TApplication.h"

namespace {

using durvanik::testing::onNextModal;

using durvanik::testing::FailingNew;

const QString kOutOfMemory = QStringLiteral("There is not enough memory to complete this command.");

// The size of the process's address space, in bytes.
rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return rlim_t(statm.readAll().split(' ').front().toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

} // namespace

// Fails the nth allocation from now on, for as long as the object lives.
struct FailingAllocation
{
    explicit FailingAllocation(long n)
    {
        FailingNew::failed = false;
        FailingNew::untilFailure = n;
    }
    ~FailingAllocation() { FailingNew::untilFailure = 0; }
    FailingAllocation(const FailingAllocation &) = delete;
    FailingAllocation &operator=(const FailingAllocation &) = delete;
};

QString expectedOutputOf(const QString &rawText)
{
    return QString::fromStdString(durvanik::ConvertText(inputCodes(rawText)).text());
}

// The window, shown, with its three controls.
struct ShownForm
{
    TMainForm form;
    QPlainTextEdit *input = form.findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
    QPushButton *button = form.findChild<QPushButton *>(QStringLiteral("ConvertButton"));
    QtSourceView *output = form.findChild<QtSourceView *>(QStringLiteral("OutputMemo"));

    ShownForm()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
};

// While it lives, closes every message box that shows and notes its text, once a box.
class BoxCloser
{
public:
    BoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                box != nullptr && box->isVisible() && !m_seen.contains(box)) {
                m_seen.insert(box);
                texts << box->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        m_timer.start(5);
    }

    QStringList texts;

private:
    QTimer m_timer;
    QSet<QWidget *> m_seen;
};

class LowMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    // A paste that runs out of memory inside the text box's own code, at each allocation in
    // turn: the box shows once, the window goes on, and the next press converts exactly what
    // the input box then holds.
    void aPasteThatFailsAnywhereLeavesTheWindowSound()
    {
#ifdef DURVANIK_SANITIZE
        QSKIP("a failure injected inside Qt's own code leaves Qt's objects behind, which the "
              "leak checker counts");
#endif
        ShownForm shown;
        QPlainTextEdit *input = shown.input;
        QApplication::clipboard()->setText(QStringLiteral("pasted \u00e4 line\n").repeated(100));
        int boxes = 0;
        for (long n = 1;; ++n) {
            input->setPlainText(QStringLiteral("before\nafter"));
            QTextCursor cursor = input->textCursor();
            cursor.setPosition(3);
            input->setTextCursor(cursor);
            input->setFocus();
            BoxCloser closer;
            // Armed once the key reaches the box, so that only the paste itself fails.
            struct Arming : QObject
            {
                long n;
                explicit Arming(long at) : n(at) {}
                bool eventFilter(QObject *, QEvent *event) override
                {
                    if (event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_V) {
                        FailingNew::failed = false;
                        FailingNew::untilFailure = n;
                    }
                    return false;
                }
            } arming(n);
            input->installEventFilter(&arming);
            QTest::keyPress(input, Qt::Key_V, Qt::ControlModifier);
            FailingNew::untilFailure = 0;
            const bool failed = FailingNew::failed;
            input->removeEventFilter(&arming);
            QTest::keyRelease(input, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QVERIFY(closer.texts.size() <= 1);
            boxes += int(closer.texts.size());
            QVERIFY(shown.form.isVisible());

            shown.button->click();
            QCOMPARE(shown.output->toPlainText(), expectedOutputOf(input->document()->toRawText()));
            if (!failed) {
                QVERIFY(input->toPlainText().contains(QStringLiteral("pasted")));
                break;
            }
        }
        QVERIFY(boxes > 0);
    }

    void aReportThatCannotBeBuiltIsDroppedAndTheNextOneShows()
    {
        FailingNew::all = true;
        TApplication::reportFailure(std::make_exception_ptr(std::bad_alloc()));
        FailingNew::all = false;

        QString text;
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        TApplication::reportFailure(std::make_exception_ptr(std::bad_alloc()));
        QCOMPARE(text, kOutOfMemory);
    }

    // A paste too large for the address space left: at most one box, no crash, and the next
    // press converts exactly what the box then holds, or shows its box and leaves the output
    // empty.
    void pasteUnderAnAddressSpaceLimitLeavesTheWindowSound()
    {
#ifdef DURVANIK_SANITIZE
        QSKIP("the sanitizers' run-time needs far more address space than any limit allows");
#endif
        ShownForm shown;
        QPlainTextEdit *input = shown.input;
        QApplication::clipboard()->setText(QStringLiteral("xxxxxxxxx\n").repeated(400'000));
        input->setFocus();

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        for (const rlim_t room : {rlim_t(8), rlim_t(24), rlim_t(48)}) {
            input->clear();
            const rlimit tight{addressSpaceInUse() + room * 1024 * 1024, old.rlim_max};
            QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
            BoxCloser closer;
            const QStringList &boxes = closer.texts;
            QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::processEvents();
            const qsizetype afterPaste = boxes.size();
            QVERIFY(afterPaste <= 1);
            shown.button->click();
            QCoreApplication::processEvents();
            QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
            const QString result = shown.output->toPlainText();
            for (const QString &box : boxes) {
                QCOMPARE(box, kOutOfMemory);
            }
            // The press showed a box and left the output empty, or converted the box's text.
            if (boxes.size() > afterPaste) {
                QVERIFY(result.isEmpty());
            } else {
                QCOMPARE(result, expectedOutputOf(input->document()->toRawText()));
            }
            // With memory back, the press converts what the box holds.
            shown.button->click();
            QCOMPARE(shown.output->toPlainText(), expectedOutputOf(input->document()->toRawText()));
        }
    }

    void convertUnderAnAddressSpaceLimitReportsAndTheWindowGoesOn()
    {
#ifdef DURVANIK_SANITIZE
        QSKIP("the sanitizers' run-time needs far more address space than any limit allows");
#endif
        ShownForm shown;
        QPlainTextEdit *input = shown.input;
        QPushButton *button = shown.button;
        QtSourceView *output = shown.output;
        // Two million characters in short lines: 5.8 MB for their codes, which the result
        // keeps, and 0.7 MB for its index; the limit leaves less than the codes need, and
        // the memory the program freed for other use holds less too (the text's 4 MB copies).
        const QString line =
            QStringLiteral("\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\n");
        input->setPlainText(line.repeated(200'000));
        const QByteArray codes =
            (QByteArray("\xe2\x82\xac").repeated(9) + "\r\n").repeated(200'000);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        const rlimit tight{addressSpaceInUse() + 1024 * 1024, old.rlim_max};
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        QString text;
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        button->click();
        QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
        QCOMPARE(text, kOutOfMemory);
        QVERIFY(output->source().size() == 0);

        // With memory back, the same press converts.
        button->click();
        const auto expected = durvanik::ConvertText(
            durvanik::asCodes({codes.constData(), std::size_t(codes.size())}));
        QVERIFY(output->source().text() == expected.text());
    }

    // A copy or a cut of more than memory can hold, from the keys and from the context menu:
    // one box each, the clipboard keeps what it had and the box its text; with memory back,
    // both are made. Run last: the large text it frees leaves the allocator room in which the
    // other tests' allocations would succeed under their limits.
    void aCopyOrCutTooLargeForMemoryIsRefusedAndLosesNothing()
    {
#ifdef DURVANIK_SANITIZE
        QSKIP("the sanitizers' run-time needs far more address space than any limit allows");
#endif
        ShownForm shown;
        QPlainTextEdit *input = shown.input;
        // A million characters: a copy of them is said to need 64 MB.
        const QString text = QStringLiteral("xxxxxxxxx\n").repeated(100'000);
        input->setPlainText(text);
        input->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const auto menuCut = [input] {
            const QPoint at(5, 5);
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at,
                                    input->viewport()->mapToGlobal(at));
            QApplication::sendEvent(input->viewport(), &event);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            for (QAction *action : menu->actions()) {
                if (action->objectName() == QLatin1String("edit-cut")) {
                    action->trigger();
                    break;
                }
            }
            menu->close();
        };

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        for (const char *way : {"Ctrl+C", "Ctrl+X", "the menu's Cut"}) {
            input->selectAll();
            const rlimit tight{addressSpaceInUse() + 8 * 1024 * 1024, old.rlim_max};
            QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
            BoxCloser closer;
            if (way[0] == 'C') {
                QTest::keyClick(input, way[5] == 'C' ? Qt::Key_C : Qt::Key_X, Qt::ControlModifier);
            } else {
                menuCut();
            }
            QCoreApplication::processEvents();
            QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
            QCOMPARE(closer.texts, QStringList{kOutOfMemory});
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
            QVERIFY2(input->toPlainText() == text, way);
            QVERIFY(shown.form.isVisible());
        }
        QTest::keyClick(input, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), text);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        menuCut();
        QVERIFY(input->toPlainText().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), text);
    }
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    LowMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "lowmemory_test.moc"
