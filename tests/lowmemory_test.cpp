// Running out of memory in the window: the failure report cannot fail itself, and the window
// goes on. Memory runs out through a failing allocator and through an address-space limit.

#include <cstdlib>
#include <functional>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "durvanik/Conversion.h"
#include "MainF.h"
#include "SourceView.h"
#include "ModalSupport.h"
#include "TApplication.h"

namespace {

using durvanik::testing::onNextModal;

// While set, every operator new fails, as it does when the address space is used up.
bool g_failAllocations = false;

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

void *operator new(std::size_t size)
{
    if (g_failAllocations) {
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

class LowMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void aReportThatCannotBeBuiltIsDroppedAndTheNextOneShows()
    {
        g_failAllocations = true;
        TApplication::reportFailure(std::make_exception_ptr(std::bad_alloc()));
        g_failAllocations = false;

        QString text;
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        TApplication::reportFailure(std::make_exception_ptr(std::bad_alloc()));
        QCOMPARE(text, kOutOfMemory);
    }

    void convertUnderAnAddressSpaceLimitReportsAndTheWindowGoesOn()
    {
#ifdef DURVANIK_SANITIZE
        QSKIP("the sanitizers' run-time needs far more address space than any limit allows");
#endif
        TMainForm form;
        auto *input = form.findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
        auto *button = form.findChild<QPushButton *>(QStringLiteral("ConvertButton"));
        auto *output = form.findChild<SourceView *>(QStringLiteral("OutputMemo"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Two million characters in short lines: 10 MB to read and encode, 9 MB of result.
        const QString line = QStringLiteral("xxxxxxxxx\n");
        input->setPlainText(line.repeated(200'000));
        const QByteArray codes = QByteArray("xxxxxxxxx\r\n").repeated(200'000);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        const rlimit tight{addressSpaceInUse() + 12 * 1024 * 1024, old.rlim_max};
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        QString text;
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        button->click();
        QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
        QCOMPARE(text, kOutOfMemory);
        QVERIFY(output->text().empty());

        // With memory back, the same press converts.
        button->click();
        const auto expected = durvanik::ConvertText(
            durvanik::asCodes({codes.constData(), std::size_t(codes.size())}));
        QVERIFY(output->text() == expected.text());
    }
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    TApplication::setApplicationDisplayName(QStringLiteral("Text to DuRvAnIk"));
    LowMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "lowmemory_test.moc"
