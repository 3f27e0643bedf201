// Drives the real window on the offscreen platform: keys, clicks and the clipboard, as a user
// would, and checks what the boxes show.

#include <array>
#include <functional>
#include <stdexcept>
#include <string_view>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWindow>

#include "durvanik/Conversion.h"
#include "FormPlatform.h"
#include "InputCodes.h"
#include "MainF.h"
#include "QtSourceView.h"
#include "ModalSupport.h"
#include "TApplication.h"
#include "support/FormFigures.h"
#include "support/WindowKeys.h"

namespace {

using durvanik::testing::onNextModal;

// Drives a shown TMainForm with keys, mouse clicks, clipboard contents and direct calls, and
// compares what its controls hold with what the conversion gives when called without the window.
// Qt Test runs init() before each test function and each data row and cleanup() after it, so a
// case starts with a fresh window and no text left by the last. The functions ending in _data fill
// the rows that the function of the same name fetches. Two tests bypass the window and check
// inputCodes() alone, byte for byte and for the memory it takes. The application object made in
// main() has to exist before a window is built.
QString expectedOutput(const QByteArray &codes)
{
    // The size goes with the pointer, so the length comes from the array and not from a
    // terminating zero, and an empty array gives the conversion of no codes.
    const auto source =
        durvanik::ConvertText(durvanik::asCodes({codes.constData(), size_t(codes.size())}));
    return QString::fromStdString(source.text());
}

} // namespace

// The private slots are the tests, run in the order they are declared. The plain private functions
// at the end are helpers that Qt Test does not call by itself.
class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    // A QVERIFY that fails here returns at once, and Qt Test then skips the test function, so the
    // tests can use the three control pointers without checking them.
    void init()
    {
        m_form = std::make_unique<TMainForm>();
        // findChild() matches both the type and the object name and gives null when either
        // differs. The names are therefore part of what the form must keep.
        m_input = m_form->findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
        m_button = m_form->findChild<QPushButton *>(QStringLiteral("ConvertButton"));
        m_output = m_form->findChild<QtSourceView *>(QStringLiteral("OutputMemo"));
        QVERIFY(m_input && m_button && m_output);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        // Keyboard focus and shortcuts work only in the active window, so the tests must not begin
        // before activation has happened.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    // Deleting the form deletes its controls too. The raw pointers dangle from here until the next
    // init() sets them again, so nothing may use them in between.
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
        // The list must match exactly: a second size in the icon would fail this as much as a
        // missing one.
        QCOMPARE(m_form->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void hasTheDesignedGeometryAndAFixedSize()
    {
        // The height of the form's font selects the set of expected figures. A height for which
        // none are written out fails with a message that names it, instead of comparing with the
        // wrong set.
        const int textHeight = QFontMetrics(m_form->font()).height();
        const auto figures = durvanik::testing::formFiguresFor(textHeight);
        QVERIFY2(figures,
                 qPrintable(
                     QStringLiteral("no figures written out for a \"0\" %1 high").arg(textHeight)));
        const auto rect = [](const durvanik::testing::Box &box) {
            return QRect(box.x, box.y, box.width, box.height);
        };
        QCOMPARE(m_form->size(), QSize(figures->clientWidth, figures->clientHeight));
        // The figures list the controls in the order input box, button, output box. The scaling
        // test relies on the same order when it takes index 2 for the output.
        QCOMPARE(m_input->geometry(), rect(figures->controls[0]));
        QCOMPARE(m_button->geometry(), rect(figures->controls[1]));
        QCOMPARE(m_output->geometry(), rect(figures->controls[2]));
        // Equal minimum and maximum sizes are what keep the user from resizing the window. The
        // missing maximize button alone would not.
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
        // The font's height in display pixels: 11 at 96 dots per inch, scaled by the logical
        // resolution and the device pixel ratio. With 96 dots and a ratio of 1.5 this is 16.5,
        // which qRound() makes 17; with a ratio of 2 it is 22.
        const int fontPixels = qRound(11 * m_form->logicalDpiY() * ratio / 96.0);
        QFont drawn = m_form->font();
        // Setting the size in display pixels makes the metrics below come out in display pixels as
        // well, the unit in which the figures are looked up.
        drawn.setPixelSize(fontPixels);
        const int textHeight = QFontMetrics(drawn).height();
        const auto figures = durvanik::testing::formFiguresFor(textHeight);
        QVERIFY2(figures,
                 qPrintable(
                     QStringLiteral("no figures written out for a \"0\" %1 high").arg(textHeight)));
        const auto display = [ratio](int logical) { return logical * ratio; };
        // Each size lands as near the figure as whole logical pixels allow, the figure itself
        // being the rule rounded to a whole display pixel.
        const double nearest = ratio / 2 + 0.5 + 1e-9;
        // The tolerance adds half a logical pixel, half a display pixel and a trace for
        // floating-point error. At a ratio of 1.5 it is 1.25 display pixels: for a figure of 100,
        // 66 logical pixels (99) and 67 (100.5) pass, while 65 (97.5) and 68 (102) fail.
        const auto near = [&](int logical, int figure) {
            return qAbs(display(logical) - figure) <= nearest;
        };
        const durvanik::testing::Box &output = figures->controls[2];
        QVERIFY2(near(m_form->width(), figures->clientWidth),
                 qPrintable(QStringLiteral("width %1 at ratio %2, figure %3")
                                .arg(display(m_form->width()))
                                .arg(ratio)
                                .arg(figures->clientWidth)));
        QVERIFY(near(m_form->height(), figures->clientHeight));
        QVERIFY2(near(m_output->y(), output.y),
                 qPrintable(
                     QStringLiteral("y %1, figure %2").arg(display(m_output->y())).arg(output.y)));
        QVERIFY(near(m_output->height(), output.height));
    }

    void opensCentredOnThePrimaryScreen()
    {
        formplatform::centreOnPrimaryScreen(*m_form);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        const QRect frame = m_form->frameGeometry();
        // The division drops the remainder, so an odd pixel goes to the right or the bottom: a
        // frame 501 wide on a screen of 800 starts at 149. Only the screen's size enters the sum,
        // so the expected point assumes a primary screen whose own corner is at 0, 0.
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2,
                                         (screen.height() - frame.height()) / 2));

        // A window larger than the screen keeps its top left corner on it.
        QWidget big;
        // Plain centring would put this window at -50, -25, so the check below fails unless
        // negative positions are brought back to zero.
        big.resize(screen.width() + 100, screen.height() + 50);
        formplatform::centreOnPrimaryScreen(big);
        QCOMPARE(big.pos(), QPoint(0, 0));
    }

    // The table every window follows: every key in every control.
    void everyKeyInEveryControlDoesWhatTheTableSays_data()
    {
        // A row carries only its index into the table, and the test looks the case up again. The
        // case's own type then needs no registration with Qt's meta-type system.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(durvanik::testing::kWindowKeyCases)); ++i) {
            const auto &c = durvanik::testing::kWindowKeyCases[std::size_t(i)];
            QTest::addRow("%s in %s", c.key.name, c.from) << i;
        }
    }
    void everyKeyInEveryControlDoesWhatTheTableSays()
    {
        QFETCH(int, row);
        const auto &c = durvanik::testing::kWindowKeyCases[std::size_t(row)];
        // Two letters with the caret between them let a key that types, deletes or moves the caret
        // show up in the text or in the position checked at the end.
        m_input->setPlainText(QStringLiteral("ab"));
        QTextCursor caret = m_input->textCursor();
        caret.setPosition(1);
        m_input->setTextCursor(caret);
        control(c.from)->setFocus();
        QCOMPARE(QApplication::focusWidget(), control(c.from));

        press(c.key);

        if (c.converts) {
            // Done when the key has been handled: the keys typed after it act on the result.
            QCOMPARE(m_output->toPlainText(), expectedOutput("ab"));
        } else {
            // An empty output right after the key would not rule out a press that is still queued.
            // The wait runs the event loop long enough for a late conversion to appear.
            QTest::qWait(200);
            QVERIFY(m_output->toPlainText().isEmpty());
        }
        QVERIFY(m_form->isVisible());
        QCOMPARE(QApplication::focusWidget(), control(c.focusAfter));
        QCOMPARE(m_input->toPlainText(), QString::fromUtf8(c.inputAfter));
        QCOMPARE(m_input->textCursor().position(), c.caretAfter);
        // Catches a move of the focus into the input box that selects its text, which the next
        // typed key would then replace.
        QVERIFY(!m_input->textCursor().hasSelection());
    }

    // The ways of pressing the button that are not keys of the table.
    void theMouseAndTheKeypadsEnterPressTheButton()
    {
        QTest::keyClicks(m_input, QStringLiteral("AB"));
        QTest::mouseClick(m_button, Qt::LeftButton);
        QCOMPARE(m_output->toPlainText(), expectedOutput("AB"));
        m_input->setPlainText(QStringLiteral("CD"));
        m_button->setFocus();
        // The key goes to the native window, so it reaches whichever control has the focus; hence
        // the setFocus() just before. The output still holds the source for "AB", so only a new
        // conversion can satisfy the comparison.
        QTest::keyClick(m_form->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(m_output->toPlainText(), expectedOutput("CD"));
    }

    void enterStartsALineThatReachesTheConversionAsCrLf()
    {
        QTest::keyClicks(m_input, QStringLiteral("A"));
        QTest::keyClick(m_input, Qt::Key_Return);
        QTest::keyClicks(m_input, QStringLiteral("B"));
        // Shift+Return puts a line separator into the paragraph, where Return alone starts a new
        // paragraph. Both have to reach the conversion as CR LF.
        QTest::keyClick(m_input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(m_input, QStringLiteral("C"));
        // Return in the input box must only break the line; had it pressed the button as a default
        // button, the output would no longer be empty.
        QVERIFY(m_output->toPlainText().isEmpty());
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("A\r\nB\r\nC"));
    }

    void textReachesTheConversionAsEntered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codes");
        QTest::newRow("empty") << QStringLiteral("") << QByteArray();
        // The pasted pair has to count as one line break. Treating CR and LF as a break each would
        // give two CR LF in the codes.
        QTest::newRow("pasted CR LF") << QStringLiteral("A\r\nB") << QByteArray("A\r\nB");
        QTest::newRow("tab") << QStringLiteral("A\tB") << QByteArray("A\tB");
        // The byte literal is split before the B because B is a hexadecimal digit: written in one
        // piece, the escape would swallow it and no longer name the byte a0.
        QTest::newRow("no-break space") << QStringLiteral("A\u00a0B")
                                        << QByteArray("A\xc2\xa0"
                                                      "B");
        QTest::newRow("non-ASCII")
            << QStringLiteral("\u00e4\u20ac") << QByteArray("\xc3\xa4\xe2\x82\xac");
        // Five hundred letters do not fit on one line of the box. The breaks it draws while
        // wrapping are layout only and must not turn up in the codes.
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

    // Qt lays out a word by looking ahead to its end from every line, so a word of megabytes
    // would freeze the box: such a paste breaks the lines anywhere, and the paragraph keeps
    // its layout's data for the caret's blinks, until the box is small again.
    void aWordTooLongToWrapBreaksLinesAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("anywhere");
        // 16 * 1024 = 16384 characters is the longest word still wrapped at its ends. The first
        // two rows sit on both sides of that limit, with 16384 and 16385.
        const QString word(16 * 1024, QLatin1Char('w'));
        QTest::newRow("the longest word wrapped at its ends") << word << false;
        QTest::newRow("one character longer") << word + QLatin1Char('w') << true;
        // 49155 characters in all, yet no run between spaces exceeds 16384. The row shows that the
        // length of a word counts and not the length of the text.
        QTest::newRow("long words, each after a space")
            << (word + QLatin1Char(' ')).repeated(3) << false;
        // The long word, 32768 characters, is in the second paragraph, so looking at the first one
        // alone would miss it.
        QTest::newRow("after a line break") << QStringLiteral("x\n") + word + word << true;
        // 30000 characters that end in a space, so the word appended to them starts a run of its
        // own, far from the start of its paragraph.
        const QString words = QStringLiteral("ab ").repeated(10'000);
        QTest::newRow("the longest word after many short ones") << words + word << false;
        QTest::newRow("a longer word after many short ones")
            << words + word + QLatin1Char('w') << true;
    }
    void aWordTooLongToWrapBreaksLinesAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, anywhere);
        QCOMPARE(m_input->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_input->setFocus();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_input->wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // In each row that has a word over the limit, it stands in the last paragraph. The rows
        // that keep wrapping between words expect the cached layout as well.
        QCOMPARE(m_input->document()->lastBlock().layout()->cacheEnabled(), true);
        m_button->click();
        QCOMPARE(m_output->toPlainText(),
                 expectedOutput(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8()));
        // Down to a few characters, the box breaks between words again.
        QTest::keyClick(m_input, Qt::Key_A, Qt::ControlModifier);
        // The first letter typed replaces the whole selection, which takes the box from its long
        // text to one character in a single edit.
        QTest::keyClicks(m_input, QStringLiteral("ok"));
        QCOMPARE(m_input->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // However a word too long to wrap comes about, the box breaks its lines anywhere: a word
    // grown by short pastes, one that typing lengthens, two runs that a deletion joins, and one
    // that redo brings back after undo made the box small again.
    void aWordGrownByAnyEditBreaksLinesAnywhere_data()
    {
        QTest::addColumn<int>("edit");
        QTest::newRow("short pastes") << 0;
        QTest::newRow("typing") << 1;
        QTest::newRow("two runs joined") << 2;
        QTest::newRow("redo") << 3;
    }
    void aWordGrownByAnyEditBreaksLinesAnywhere()
    {
        QFETCH(int, edit);
        // Half the limit: two pieces make a word of exactly 16384 characters, which is still
        // wrapped at its ends, so one more character or piece must switch the mode.
        const QString piece(8 * 1024, QLatin1Char('x'));
        m_input->setFocus();
        const auto paste = [this](const QString &text) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
        };
        switch (edit) {
        case 0:
            for (int i = 0; i < 3; ++i) {
                paste(piece);
            }
            break;
        case 1:
            paste(piece + piece);
            QTest::keyClicks(m_input, QStringLiteral("y"));
            break;
        case 2: {
            // Runs of 16384 and 8192 characters with a space between them, neither over the limit.
            // Deleting the space joins them into 24576, though the edit itself adds no character.
            paste(piece + piece + QLatin1Char(' ') + piece);
            QTextCursor cursor = m_input->textCursor();
            cursor.setPosition(16 * 1024); // before the space
            m_input->setTextCursor(cursor);
            QTest::keyClick(m_input, Qt::Key_Delete);
            break;
        }
        case 3:
            paste(piece.repeated(4));
            // One undo has to take back the whole paste. The empty document and the restored mode
            // are checked first, so that the final check can only pass through the redo.
            QTest::keyClick(m_input, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(m_input->document()->isEmpty(), true);
            QCOMPARE(m_input->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            QTest::keyClick(m_input, Qt::Key_Y, Qt::ControlModifier);
            // QTextDocument counts the closing paragraph separator too, hence one more than the 4
            // * 8192 characters pasted.
            QCOMPARE(m_input->document()->characterCount(), 32 * 1024 + 1);
            break;
        }
        QCOMPARE(m_input->wordWrapMode(), QTextOption::WrapAnywhere);
    }

    void aPasteOfNothingChangesNothing_data()
    {
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<bool>("intoOutput");
        const std::array<const char *, 4> clipboards = {"cleared", "no formats", "an image only",
                                                        "an empty text"};
        // Each of the four clipboard states is tried on both boxes, eight rows in all. The index
        // is what the test branches on, so the order of the names above must match its numbers.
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
        // State 0 ends here, with a cleared clipboard. The other states put their contents in
        // after it, so nothing from an earlier test remains.
        board->clear();
        if (clipboard == 1) {
            // The clipboard takes ownership of the QMimeData, so it is allocated with new and
            // never deleted here.
            board->setMimeData(new QMimeData);
        } else if (clipboard == 2) {
            auto *image = new QMimeData;
            image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
            board->setMimeData(image);
        } else if (clipboard == 3) {
            // As another program's empty text comes: empty, not null.
            board->setText(QStringLiteral(""));
        }
        QWidget *box = intoOutput ? static_cast<QWidget *>(m_output) : m_input;
        box->setFocus();
        // With a selection too: a paste that brings nothing must not delete it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // The three pastes follow one another without a check in between. A change made by any of
        // them would still show in the texts compared afterwards.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(intoOutput ? box : m_input->viewport(), Qt::MiddleButton);
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_input->toPlainText(), QStringLiteral("my text"));
        QCOMPARE(m_output->toPlainText(), output);
        m_button->click();
        QCOMPARE(m_output->toPlainText(), expectedOutput("my text"));
    }

    // Text offered that the toolkit could not hold comes as a null text: the paste says there
    // is not enough memory, changes nothing, and the window goes on.
    void aPasteOfTextThatCannotBeHadShowsTheMemoryBox()
    {
        QTest::keyClicks(m_input, QStringLiteral("my text"));
        auto *offered = new QMimeData;
        // Registers the plain text format with no bytes behind it: the data claims to have text,
        // which sets this case apart from the clipboards above that offer none.
        offered->setData(QStringLiteral("text/plain"), QByteArray());
        QApplication::clipboard()->setMimeData(offered);
        QString text;
        // The handler has to be in place before the key is sent, since the box appears while the
        // key is being handled and the text is compared as soon as that returns.
        onNextModal([&text](QWidget *modal) { text = qobject_cast<QMessageBox *>(modal)->text(); });
        QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text, QStringLiteral("There is not enough memory to complete this command."));
        QCOMPARE(m_input->toPlainText(), QStringLiteral("my text"));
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
        // What a lone half becomes is taken from toLocal8Bit() and not written out, so the test
        // asks only that the window's path agrees with Qt's encoder. The pair in the last row has
        // its four bytes spelled out.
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
        // A pair takes two code units. In the texts of pairs alone each pair starts at an even
        // position, and with the leading "a" at an odd one, so a cut at any position inside the
        // pairs splits one in one of the two texts.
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
            // replace() changes the string it is called on, hence the copy. Turning line
            // separators into paragraph separators first lets a single split() find every line.
            const QStringList lines = QString(text).replace(QChar::LineSeparator, sep).split(sep);
            for (const QString &line : lines) {
                whole += line.toLocal8Bit() + "\r\n";
            }
            // A separator stands between lines and not after the last, so the final CR LF comes
            // off. An empty text splits into one empty line, gives two bytes, and ends with none,
            // as it should.
            whole.chop(2);
            const durvanik::Codes codes = inputCodes(text);
            QCOMPARE(
                QByteArray(reinterpret_cast<const char *>(codes.data()), qsizetype(codes.size())),
                whole);
        }
    }

    // The codes are written into memory of their size, allocated once: exact without pairs,
    // two bytes over for each pair. The text is longer than one piece of the encoding, so that
    // memory grown as the codes came would show.
    void codesTakeTheMemoryTheyFill()
    {
        const QByteArray tail(40'000, 'x');
        const QString text = QStringLiteral("\u00e4\u00f6") + QChar(QChar::LineSeparator) +
                             QChar(QChar::ParagraphSeparator) + QStringLiteral("ab") +
                             QString::fromLatin1(tail);
        durvanik::Codes codes = inputCodes(text);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(codes.data()), qsizetype(codes.size())),
                 "\xc3\xa4\xc3\xb6\r\n\r\nab" + tail);
        // Two bytes each for the two umlauts, two for each separator as CR LF, two for "ab" and
        // 40000 for the tail: 10 + 40000.
        QCOMPARE(codes.capacity(), std::size_t(40'010));
        codes = inputCodes(text + QStringLiteral("\U0001F600"));
        // The pair adds its four bytes and the two spare ones: 40010 + 4 + 2.
        QCOMPARE(codes.capacity(), std::size_t(40'016));
    }

    void boxesHaveNamesForAssistiveTechnology()
    {
        const auto name = [](QWidget *w) {
            // Asks the accessibility interface, which is where a screen reader gets the name, so
            // the check covers what is really handed out and not just a property of the widget.
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        QCOMPARE(name(m_input), QStringLiteral("Input text"));
        QCOMPARE(name(m_output), QStringLiteral("Generated source"));
    }

    void pressingAgainReplacesTheOutput()
    {
        QTest::keyClicks(m_input, QStringLiteral("xyz"));
        m_button->click();
        // A second press on the same text must give the same output; appending to the old one
        // would double it.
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
        // Everything is selected before the cut and the delete, so that a box which obeyed either
        // of them would lose its whole text.
        QTest::keyClick(m_output, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_Delete);
        QCOMPARE(m_output->toPlainText(), output);

        QTest::keyClick(m_output, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_output, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), output);
        // The copy keeps the line break that ends the source, which a selection stopping at the
        // last visible character would drop.
        QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("}\n")));

        // Keyboard selection works in the read-only box too.
        QTest::keyClick(m_output, Qt::Key_Home, Qt::ControlModifier);
        // From the very start, one step to the right selects a single character, the brace with
        // which the source opens.
        QTest::keyClick(m_output, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(m_output, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("{"));
    }

    void aFailingHandlerIsReportedAndTheWindowGoesOn()
    {
        QTest::keyClicks(m_input, QStringLiteral("A"));
        // Qt calls slots in the order they were connected, so this handler runs after the one the
        // form connected for itself. The guarded() wrapper is what turns the exception into a
        // report; it must not travel on through Qt's signal code.
        connect(m_button, &QPushButton::clicked, this,
                TApplication::guarded(this, &MainFormTest::failingHandler));
        bool shown = false;
        // A failed check inside the lambda returns from the lambda only. As the flag is set last,
        // such a failure also leaves it false and stops the test at the check after the click.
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
        // An exception cutting the click short could leave the button drawn as pressed.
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
        // The event goes through the application object, where the exception has to be caught and
        // reported. The sender then sees an event that was not handled.
        QCOMPARE(QApplication::sendEvent(&failing, &event), false);
        QCOMPARE(text, QStringLiteral("There is not enough memory to complete this command."));
    }

    // The box is built once and shown for every report, also for one that comes while the
    // box of the last is still the active window.
    void reportsOneAfterAnotherEachShowTheirBox()
    {
        QStringList texts;
        for (const char *what : {"the first failed", "the second failed"}) {
            // Registered anew in each round, before the report that shows the box, so each report
            // has its own handler and adds one text.
            onNextModal(
                [&texts](QWidget *modal) { texts << qobject_cast<QMessageBox *>(modal)->text(); });
            TApplication::reportFailure(std::make_exception_ptr(std::runtime_error(what)));
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("the first failed."),
                                     QStringLiteral("the second failed.")}));
        QVERIFY(m_form->isVisible());
    }

private:
    void failingHandler() { throw std::runtime_error("the handler failed"); }

    // Turns a name from the key table into the control. Any name other than the first two gives
    // the output box.
    QWidget *control(std::string_view name) const
    {
        return name == "InputMemo"       ? static_cast<QWidget *>(m_input)
               : name == "ConvertButton" ? static_cast<QWidget *>(m_button)
                                         : m_output;
    }

    // A key of the table, sent to the window as the keyboard sends it, so that the window's
    // shortcuts see it.
    void press(const durvanik::testing::KeyPress &key) const
    {
        using durvanik::testing::WindowKey;
        // The native window exists because init() has already shown the form; before that,
        // windowHandle() could be null.
        QWindow *window = m_form->windowHandle();
        Qt::KeyboardModifiers modifiers;
        if (key.modifiers & durvanik::testing::ShiftHeld) {
            modifiers |= Qt::ShiftModifier;
        }
        if (key.modifiers & durvanik::testing::AltHeld) {
            modifiers |= Qt::AltModifier;
        }
        switch (key.key) {
        case WindowKey::Tab:
            // Qt reports Shift+Tab as the separate key Backtab, still with the Shift modifier, so
            // a plain Tab with Shift would not look like the keyboard's own event.
            QTest::keyClick(window, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                            modifiers);
            break;
        case WindowKey::Enter:
            QTest::keyClick(window, Qt::Key_Return, modifiers);
            break;
        case WindowKey::Space:
            QTest::keyClick(window, ' ', modifiers);
            break;
        case WindowKey::C:
            // The letter follows Shift as on a real keyboard. With Alt it is the button's
            // shortcut, which Qt takes from the ampersand in "&Convert".
            QTest::keyClick(window, modifiers & Qt::ShiftModifier ? 'C' : 'c', modifiers);
            break;
        case WindowKey::Escape:
            QTest::keyClick(window, Qt::Key_Escape, modifiers);
            break;
        }
    }

    // Owns the window; the three pointers below refer to its children and must not be deleted on
    // their own.
    std::unique_ptr<TMainForm> m_form;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_button = nullptr;
    QtSourceView *m_output = nullptr;
};

// Uses TApplication and not a plain QApplication, because the tests of failing handlers rely on
// its reporting. qExec() returns the number of failures, so the process exits with zero only when
// everything passed.
int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainform_test.moc"
