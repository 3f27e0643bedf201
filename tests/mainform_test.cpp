// Drives the real window on the offscreen platform: keys, clicks and the clipboard, as a user
// would, and checks what the boxes show.

#include <array>
#include <functional>
#include <random>
#include <stdexcept>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "durvanik/Conversion.h"
#include "FormPlatform.h"
#include "InputCodes.h"
#include "MainF.h"
#include "QtSourceView.h"
#include "ModalSupport.h"
#include "TApplication.h"

namespace {

using durvanik::testing::onNextModal;

QString expectedOutput(const QByteArray &codes)
{
    const auto source =
        durvanik::ConvertText(durvanik::asCodes({codes.constData(), size_t(codes.size())}));
    return QString::fromStdString(source.text());
}

} // namespace

class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_form = std::make_unique<TMainForm>();
        m_input = m_form->findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
        m_button = m_form->findChild<QPushButton *>(QStringLiteral("ConvertButton"));
        m_output = m_form->findChild<QtSourceView *>(QStringLiteral("OutputMemo"));
        QVERIFY(m_input && m_button && m_output);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void startsEmptyWithTheFocusInTheInputBox()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Text to DuRvAnIk"));
        QCOMPARE(m_button->text(), QStringLiteral("&Convert Text to DuRvAnIk Source"));
        QVERIFY(m_input->toPlainText().isEmpty());
        QVERIFY(m_output->toPlainText().isEmpty());
        QCOMPARE(QApplication::focusWidget(), m_input);
    }

    void carriesTheProgramsNameVersionAndIcon()
    {
        QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.0"));
        QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Text to DuRvAnIk"));
        QVERIFY(!QGuiApplication::desktopFileName().isEmpty());
        QCOMPARE(m_form->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void hasTheDesignedGeometryAndAFixedSize()
    {
        // The numbers hold at the design text height; another font height scales them all.
        const double f = QFontMetrics(m_form->font()).height() / 13.0;
        const auto s = [f](int x, int y, int w, int h) {
            return QRect(qRound(x * f), qRound(y * f), qRound(w * f), qRound(h * f));
        };
        QCOMPARE(m_form->size(), s(0, 0, 312, 192).size());
        QCOMPARE(m_input->geometry(), s(8, 8, 297, 49));
        QCOMPARE(m_button->geometry(), s(8, 64, 297, 25));
        QCOMPARE(m_output->geometry(), s(8, 96, 297, 89));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(m_input->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(m_output->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // Run once more with QT_SCALE_FACTOR set (see CMakeLists.txt): the rule holds in display
    // pixels, not in Qt's device-independent ones.
    void scalesByTheRuleInDisplayPixels()
    {
        const double ratio = m_form->devicePixelRatioF();
        const int fontPixels = qRound(11 * m_form->logicalDpiY() * ratio / 96.0);
        QFont drawn = m_form->font();
        drawn.setPixelSize(fontPixels);
        const int textHeight = QFontMetrics(drawn).height();
        const auto display = [ratio](int logical) { return logical * ratio; };
        const auto rule = [textHeight](int design) { return design * textHeight / 13.0; };
        // Each size lands as near the rule as whole logical pixels allow.
        const double nearest = ratio / 2 + 1e-9;
        QVERIFY2(qAbs(display(m_form->width()) - rule(312)) <= nearest,
                 qPrintable(QStringLiteral("width %1 at ratio %2, rule %3")
                                .arg(display(m_form->width()))
                                .arg(ratio)
                                .arg(rule(312))));
        QVERIFY(qAbs(display(m_form->height()) - rule(192)) <= nearest);
        QVERIFY2(
            qAbs(display(m_output->y()) - rule(96)) <= nearest,
            qPrintable(QStringLiteral("y %1, rule %2").arg(display(m_output->y())).arg(rule(96))));
        QVERIFY(qAbs(display(m_output->height()) - rule(89)) <= nearest);
    }

    void opensCentredOnThePrimaryScreen()
    {
        formplatform::centreOnPrimaryScreen(*m_form);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        const QRect frame = m_form->frameGeometry();
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2,
                                         (screen.height() - frame.height()) / 2));

        // A window larger than the screen keeps its top left corner on it.
        QWidget big;
        big.resize(screen.width() + 100, screen.height() + 50);
        formplatform::centreOnPrimaryScreen(big);
        QCOMPARE(big.pos(), QPoint(0, 0));
    }

    void tabMovesTheFocusAroundWithoutInsertingATab()
    {
        const QList<QWidget *> order = {m_input, m_button, m_output, m_input};
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
        for (qsizetype i = order.size() - 1; i > 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), order[i - 1]);
        }
        QVERIFY(m_input->toPlainText().isEmpty());
        QVERIFY(m_output->toPlainText().isEmpty());
    }

    void everyWayOfPressingTheButtonConverts_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way :
             {"mouse", "space", "enter", "return", "alt+c in input", "alt+c in output",
              "alt+c on button", "c on button", "shift+c on button", "alt+shift+c in input"}) {
            QTest::newRow(way) << QString::fromLatin1(way);
        }
    }
    void everyWayOfPressingTheButtonConverts()
    {
        QFETCH(QString, way);
        QTest::keyClicks(m_input, QStringLiteral("AB"));
        // Access keys are shortcuts, which only keys sent to the window pass through.
        QWindow *window = m_form->windowHandle();
        if (way == QLatin1String("mouse")) {
            QTest::mouseClick(m_button, Qt::LeftButton);
        } else if (way == QLatin1String("alt+c in input")) {
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        } else if (way == QLatin1String("alt+c in output")) {
            m_output->setFocus();
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        } else if (way == QLatin1String("alt+c on button")) {
            m_button->setFocus();
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        } else if (way == QLatin1String("alt+shift+c in input")) {
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier);
        } else if (way == QLatin1String("shift+c on button")) {
            m_button->setFocus();
            QTest::keyClick(window, Qt::Key_C, Qt::ShiftModifier);
        } else {
            m_button->setFocus();
            const Qt::Key key = way == QLatin1String("space")    ? Qt::Key_Space
                                : way == QLatin1String("enter")  ? Qt::Key_Enter
                                : way == QLatin1String("return") ? Qt::Key_Return
                                                                 : Qt::Key_C;
            QTest::keyClick(window, key);
        }
        // An access key presses the button the animated way, a moment later.
        QTRY_COMPARE(m_output->toPlainText(), expectedOutput("AB"));
        QCOMPARE(m_input->toPlainText(), QStringLiteral("AB"));
    }

    void keysThatMustNotConvert()
    {
        QTest::keyClicks(m_input, QStringLiteral("A"));
        QWindow *window = m_form->windowHandle();
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_C);
        m_output->setFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_C);
        QTest::qWait(300);
        QVERIFY(m_output->toPlainText().isEmpty());
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_input->toPlainText(), QStringLiteral("Ac"));
    }

    void enterStartsALineThatReachesTheConversionAsCrLf()
    {
        QTest::keyClicks(m_input, QStringLiteral("A"));
        QTest::keyClick(m_input, Qt::Key_Return);
        QTest::keyClicks(m_input, QStringLiteral("B"));
        QTest::keyClick(m_input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(m_input, QStringLiteral("C"));
        QVERIFY(m_output->toPlainText().isEmpty());
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("A\r\nB\r\nC"));
    }

    void textReachesTheConversionAsEntered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("pasted CR LF") << QStringLiteral("A\r\nB") << QByteArray("A\r\nB");
        QTest::newRow("tab") << QStringLiteral("A\tB") << QByteArray("A\tB");
        QTest::newRow("no-break space") << QStringLiteral("A\u00a0B")
                                        << QByteArray("A\xc2\xa0"
                                                      "B");
        QTest::newRow("non-ASCII")
            << QStringLiteral("\u00e4\u20ac") << QByteArray("\xc3\xa4\xe2\x82\xac");
        QTest::newRow("long wrapped line")
            << QString(500, QLatin1Char('w')) << QByteArray(500, 'w');
    }
    void textReachesTheConversionAsEntered()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, codes);
        m_input->setFocus();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput(codes));
    }

    void aPasteOfNothingChangesNothing_data()
    {
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<bool>("intoOutput");
        const std::array<const char *, 4> clipboards = {"cleared", "no formats", "an image only",
                                                        "an empty text"};
        for (int c = 0; c < int(clipboards.size()); ++c) {
            for (const bool intoOutput : {false, true}) {
                QTest::addRow("%s, %s box", clipboards[std::size_t(c)],
                              intoOutput ? "output" : "input")
                    << c << intoOutput;
            }
        }
    }
    void aPasteOfNothingChangesNothing()
    {
        QFETCH(int, clipboard);
        QFETCH(bool, intoOutput);
        QTest::keyClicks(m_input, QStringLiteral("my text"));
        m_button->click();
        const QString output = m_output->toPlainText();
        QClipboard *board = QApplication::clipboard();
        board->clear();
        if (clipboard == 1) {
            board->setMimeData(new QMimeData);
        } else if (clipboard == 2) {
            auto *image = new QMimeData;
            image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
            board->setMimeData(image);
        } else if (clipboard == 3) {
            board->setText(QString());
        }
        QWidget *box = intoOutput ? static_cast<QWidget *>(m_output) : m_input;
        box->setFocus();
        // With a selection too: a paste that brings nothing must not delete it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(intoOutput ? box : m_input->viewport(), Qt::MiddleButton);
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_input->toPlainText(), QStringLiteral("my text"));
        QCOMPARE(m_output->toPlainText(), output);
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("my text"));
    }

    void loneSurrogatesGiveTheirCodesInTheirPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codes");
        const QString a = QStringLiteral("A");
        const QString high(QChar(0xd800));
        const QString low(QChar(0xdc00));
        QTest::newRow("high at the end") << (a + high) << (a + high).toLocal8Bit();
        QTest::newRow("high before a break")
            << (a + high + QStringLiteral("\nB")) << (a + high).toLocal8Bit() + "\r\nB";
        QTest::newRow("low first") << (low + a) << (low + a).toLocal8Bit();
        QTest::newRow("pair kept")
            << QStringLiteral("\U0001F600") << QByteArray("\xf0\x9f\x98\x80");
    }
    void loneSurrogatesGiveTheirCodesInTheirPlace()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, codes);
        m_input->setPlainText(text);
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput(codes));
    }

    // A text gives its codes line by line as toLocal8Bit() encodes them, every separator as
    // CR LF: pairs, lone halves of a pair, both separators, and characters whose encoding
    // begins with the same byte as the separators'; and texts long enough to be encoded in
    // pieces, with pairs across every possible cut.
    void textGivesTheCodesOfItsLines()
    {
        const QString pair = QStringLiteral("\U0001F600");
        const QString high(QChar(0xd800));
        const QString low(QChar(0xdc00));
        const QString sep(QChar::ParagraphSeparator);
        const QStringList texts = {
            pair.repeated(40),
            QStringLiteral("a") + pair.repeated(40),
            (high + pair + low + QStringLiteral("b") + sep + pair).repeated(15),
            (QStringLiteral("\u00e4x") + sep + QString(QChar::LineSeparator) + high).repeated(20),
            // Encoded with the same first byte as the separators.
            (QStringLiteral("\u20ac\u2027\u202a") + sep).repeated(10),
            QString(),
            QStringLiteral("z"),
            pair.repeated(20'000),
            QStringLiteral("a") + pair.repeated(20'000),
            (high + QStringLiteral("b") + sep + low).repeated(10'000),
        };
        for (const QString &text : texts) {
            QByteArray whole;
            const QStringList lines = QString(text).replace(QChar::LineSeparator, sep).split(sep);
            for (const QString &line : lines) {
                whole += line.toLocal8Bit() + "\r\n";
            }
            whole.chop(2);
            const std::vector<std::uint8_t> codes = inputCodes(text);
            QCOMPARE(
                QByteArray(reinterpret_cast<const char *>(codes.data()), qsizetype(codes.size())),
                whole);
        }
    }

    // The window keeps the box's text as it is edited; every kind of edit leaves the kept
    // text equal to the document's, and the press converts what the box shows.
    void keptTextFollowsEveryKindOfEdit()
    {
        InputMirror kept(m_input->document());
        std::mt19937 rng(2026);
        const auto pick = [&rng](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(rng);
        };
        const QStringList pastes = {QStringLiteral("A\r\nB"),     QStringLiteral("\U0001F600x"),
                                    QStringLiteral("\u00e4\n\n"), QStringLiteral("\t \u00a0"),
                                    QString(QChar(0xd800)),       QStringLiteral("line\u2028sep")};
        const QList<QPair<int, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
            {Qt::Key_Left, Qt::ShiftModifier},   {Qt::Key_Right, Qt::NoModifier},
            {Qt::Key_Home, Qt::ShiftModifier},   {Qt::Key_End, Qt::NoModifier},
            {Qt::Key_Return, Qt::NoModifier},    {Qt::Key_Return, Qt::ShiftModifier},
            {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_Y, Qt::ControlModifier},
            {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_Up, Qt::ShiftModifier},     {Qt::Key_Down, Qt::NoModifier}};
        m_input->setFocus();
        for (int step = 0; step < 600; ++step) {
            const int what = pick(10);
            if (what < 4) {
                if (pick(2) == 0) {
                    QTest::keyClicks(m_input, QStringLiteral("q"));
                } else {
                    QTest::sendKeyEvent(QTest::Click, m_input, Qt::Key_O, QStringLiteral("\u00f6"),
                                        Qt::NoModifier);
                }
            } else if (what < 8) {
                const auto &[key, modifiers] = keys[pick(int(keys.size()))];
                QTest::keyClick(m_input, Qt::Key(key), modifiers);
            } else if (what == 8) {
                QApplication::clipboard()->setText(pastes[pick(int(pastes.size()))]);
                QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
            } else if (step % 50 == 9) {
                m_input->setPlainText(pastes[pick(int(pastes.size()))].repeated(3));
            } else {
                m_input->textCursor().insertText(QStringLiteral("cursor"));
            }
            // Not after every step, so that edits also move the kept text's gap both ways.
            if (step % 7 == 0) {
                QCOMPARE(kept.text(), QStringView(m_input->document()->toRawText()));
            }
        }
        QCOMPARE(kept.text(), QStringView(m_input->document()->toRawText()));
        QVERIFY(!kept.text().isEmpty());
        m_button->click();
        const std::vector<std::uint8_t> read = inputCodes(m_input->document()->toRawText());
        QCOMPARE(m_output->toPlainText(),
                 expectedOutput(QByteArray(reinterpret_cast<const char *>(read.data()),
                                           qsizetype(read.size()))));
    }

    void boxesHaveNamesForAssistiveTechnology()
    {
        const auto name = [](QWidget *w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        QCOMPARE(name(m_input), QStringLiteral("Input text"));
        QCOMPARE(name(m_output), QStringLiteral("Generated source"));
        QVERIFY(m_input->toPlainText().isEmpty());
    }

    void pressingAgainReplacesTheOutput()
    {
        QTest::keyClicks(m_input, QStringLiteral("xyz"));
        m_button->click();
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("xyz"));
        QTest::keyClick(m_input, Qt::Key_Backspace);
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("xy"));
    }

    void outputIsReadOnlyButSelectsAndCopies()
    {
        QTest::keyClicks(m_input, QStringLiteral("AB"));
        m_button->click();
        const QString output = m_output->toPlainText();

        m_output->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(m_output, QStringLiteral("typed"));
        QTest::keyClick(m_output, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_Delete);
        QCOMPARE(m_output->toPlainText(), output);

        QTest::keyClick(m_output, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), output);
        QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("}\n")));

        // Keyboard selection works in the read-only box too.
        QTest::keyClick(m_output, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(m_output, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("{"));
    }

    void failureText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Out of memory")
                               << QStringLiteral("Out of memory.");
        QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("sorts before") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
        QTest::newRow("empty") << QString() << QString();
    }
    void failureText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::failureText(message), shown);
    }

    void aFailingHandlerIsReportedAndTheWindowGoesOn()
    {
        QTest::keyClicks(m_input, QStringLiteral("A"));
        connect(m_button, &QPushButton::clicked, this,
                TApplication::guarded(this, &MainFormTest::failingHandler));
        bool shown = false;
        onNextModal([&shown](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->windowTitle(), QStringLiteral("Text to DuRvAnIk"));
            QCOMPARE(box->text(), QStringLiteral("the handler failed."));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            shown = true;
        });
        QTest::mouseClick(m_button, Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(!m_button->isDown());
        // The conversion ran before the failing handler; its output stays.
        QCOMPARE(m_output->toPlainText(), expectedOutput("A"));
        QVERIFY(m_form->isVisible());
        QTest::keyClicks(m_input, QStringLiteral("B"));
        QCOMPARE(m_input->toPlainText(), QStringLiteral("AB"));
    }

    void aFailingEventHandlerIsReportedToo()
    {
        struct Failing : QObject
        {
            bool event(QEvent *) override { throw std::bad_alloc(); }
        } failing;
        QString text;
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        QEvent event(QEvent::User);
        QCOMPARE(QApplication::sendEvent(&failing, &event), false);
        QCOMPARE(text, QStringLiteral("There is not enough memory to complete this command."));
    }

private:
    void failingHandler() { throw std::runtime_error("the handler failed"); }

    std::unique_ptr<TMainForm> m_form;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_button = nullptr;
    QtSourceView *m_output = nullptr;
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainform_test.moc"
