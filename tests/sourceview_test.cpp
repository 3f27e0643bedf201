// The output view's Qt adapter as a user meets it: Qt's keys, mouse, clipboard, menu, timers,
// painting and what a screen reader asks of it, on the offscreen platform. What the view does
// with those events is the shared view's, tested without any widget in view_core_test.

#include <string>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "durvanik/Conversion.h"
#include "QtSourceView.h"
#include "durvanik/view/SourceViewPlatform.h"

namespace {

// Runs the real conversion, so the tests work on genuine output and mostly look up offsets with
// find() instead of fixing them by hand.
durvanik::SourceText sourceOf(const std::string &input)
{
    return durvanik::ConvertText(durvanik::asCodes(input));
}

// "AB" gives "{", "0<.", "", "1<,2<.3<,4<,5<,6<,7<,8<.9<.", "7<78<89<.", "}".
const std::string kAB = "AB";

} // namespace

// Each private slot below is a test that Qt Test runs between init() and cleanup(), so none sees
// another's caret, selection or scroll position. Keys go to the view itself, mouse, wheel and menu
// events to its viewport, and results are read back through the view, the clipboard or a grabbed
// picture. The "AB" text is 47 characters long: its lines start at offsets 0, 2, 6, 7, 35 and 45,
// and 47 is the empty row after the last newline.
class SourceViewTest : public QObject
{
    Q_OBJECT

private slots:
    // The size matters: at 300 pixels the 27-character line fits on one row, which
    // wrapsLinesThatDoNotFit() relies on before it narrows the view. The window has to be active
    // before a test starts, since focus, and with it the caret and the selection colour, depends
    // on that.
    void init()
    {
        m_view = std::make_unique<QtSourceView>();
        m_view->resize(300, 150);
        m_view->setSource(sourceOf(kAB));
        m_view->show();
        m_view->setFocus();
        QApplication::setActiveWindow(m_view.get());
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    // Traced by offset: Home and Down reach 2, two Shift+Rights reach 4, and Shift+Down lands on
    // the empty line at 6, so the selection 2 to 6 takes in the newline at 5.
    void keyboardSelectsInBothDirectionsAndAcrossLines()
    {
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Down);
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(m_view->selectedText(), QStringLiteral("0<"));
        // Down onto the empty line ends the selection at a line start.
        key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_view->selectedText(), QStringLiteral("0<.\n"));

        key(Qt::Key_End, Qt::ControlModifier);
        // The end is offset 47, past the final newline. Shift+Up therefore goes to 45, the start
        // of "}", and Shift+Left to 44, the newline before it.
        QCOMPARE(m_view->cursorPosition(), m_view->source().text().size());
        key(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(m_view->selectedText(), QStringLiteral("}\n"));
        key(Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(m_view->selectedText(), QStringLiteral("\n}\n"));
        // Without Shift a move collapses the selection to its start.
        key(Qt::Key_Left);
        QVERIFY(!m_view->hasSelection());
        QCOMPARE(m_view->cursorPosition(), m_view->source().text().size() - 3);
    }

    void movesClampAtLineEndsAndAtTheEnd()
    {
        // The index counts from zero: this is offset 35, the line "7<78<89<.". The "7<," in the
        // line above doesn't match, because a comma follows it.
        const std::size_t lineFour = m_view->source().text().find("7<7");
        key(Qt::Key_Home, Qt::ControlModifier);
        // Three steps from offset 0 pass 2 and 6 and stop at 7, the start of the long line. End
        // then gives 34, its newline.
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Down);
        }
        key(Qt::Key_End);
        QCOMPARE(m_view->cursorPosition(), lineFour - 1);
        key(Qt::Key_Down); // to the shorter line below, at its end
        QCOMPARE(m_view->cursorPosition(), lineFour + 9);
        key(Qt::Key_Right); // past a line end to the next line's start
        QCOMPARE(m_view->cursorPosition(), lineFour + 10);

        key(Qt::Key_End, Qt::ControlModifier);
        // At the end of the text neither move has anywhere to go, so the caret stays on the anchor
        // and no selection comes about even with Shift held.
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_view->cursorPosition(), m_view->source().text().size());
        QVERIFY(!m_view->hasSelection());
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Left);
        key(Qt::Key_Up);
        QCOMPARE(m_view->cursorPosition(), 0U);
    }

    // Here from is 2 and to is 35, so the drag selects 33 characters, up to but not including the
    // one at to.
    void mouseSelectsByDragShiftClickDoubleAndTripleClick()
    {
        const std::size_t from = m_view->source().text().find("0<.");
        const std::size_t to = m_view->source().text().find("7<7");
        QWidget *viewport = m_view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, left(from));
        QTest::mouseMove(viewport, left(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, left(to));
        QCOMPARE(m_view->selectedText(), latin1(m_view->source().text().substr(from, to - from)));

        // Backwards, then extended with Shift.
        QTest::mousePress(viewport, Qt::LeftButton, {}, left(to));
        QTest::mouseMove(viewport, left(from + 1));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, left(from + 1));
        // The anchor stays where the button went down, at 35, while the caret follows the mouse to
        // 3. The Shift+click then moves only the caret, to 2, which gives the same text as the
        // forward drag.
        QCOMPARE(m_view->anchorPosition(), to);
        QCOMPARE(m_view->cursorPosition(), from + 1);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, left(from));
        QCOMPARE(m_view->selectedText(), latin1(m_view->source().text().substr(from, to - from)));

        // A double-click on "78" in "7<78<89<." selects that word, and a third press the line.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, left(to + 3));
        QCOMPARE(m_view->selectedText(), QStringLiteral("78"));
        // This is an ordinary press at the same point; the view itself has to take it as the third
        // of a series. The line it selects includes its newline.
        QTest::mousePress(viewport, Qt::LeftButton, {}, left(to + 3));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, left(to + 3));
        QCOMPARE(m_view->selectedText(), QStringLiteral("7<78<89<.\n"));
    }

    void copiesPartOrAllOfTheText()
    {
        QApplication::clipboard()->clear();
        const std::size_t from = m_view->source().text().find("0<.");
        m_view->setSelection(from, from + 3);
        key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0<."));

        key(Qt::Key_A, Qt::ControlModifier);
        // Ctrl+Insert is the second copy shortcut, tried here on the whole text where Ctrl+C was
        // tried on a part.
        key(Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), latin1(m_view->source().text()));
        QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("}\n")));
    }

    void copyingAllKeepsTheTextAliveAndHandsOutBytesOfTheirOwn()
    {
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime != nullptr);
        // A copy of its own is needed for the comparisons below, because setSource() replaces the
        // view's text before the last of them.
        const std::string copied(m_view->source().text());
        // A transfer to another program may outlive the view's result: it gets bytes of its
        // own.
        const QByteArray bytes = mime->data(QStringLiteral("text/plain"));
        QCOMPARE(bytes, QByteArray::fromStdString(copied));
        QCOMPARE(mime->data(QStringLiteral("text/plain;charset=utf-8")).size(),
                 qsizetype(copied.size()));
        // A new result in the view leaves what the clipboard holds as it was.
        m_view->setSource(sourceOf("xyz"));
        QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                 QByteArray::fromStdString(copied));
        QCOMPARE(QApplication::clipboard()->text(), latin1(copied));
    }

    // Nothing is selected when the menu opens, so Copy must be disabled; triggering the last
    // action must then select the whole text.
    void contextMenuOffersCopyAndSelectAll()
    {
        QStringList actions;
        // Starts as true so that the check after the event passes only if the timer's function ran
        // and found Copy disabled.
        bool copyEnabled = true;
        // Queued before the event is sent, because the menu has to be inspected and closed while
        // sendEvent() is still running: the checks follow directly after it. A failed QVERIFY in
        // here leaves only this function, not the test.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator()) {
                    actions << action->text();
                }
            }
            copyEnabled = menu->actions().front()->isEnabled();
            menu->actions().back()->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                m_view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(m_view->viewport(), &event);
        QCOMPARE(actions, (QStringList{QStringLiteral("&Copy"), QStringLiteral("Select &All")}));
        QVERIFY(!copyEnabled);
        QCOMPARE(m_view->selectedText(), latin1(m_view->source().text()));
    }

    // The selection itself isn't cleared when the focus goes; only its highlight must vanish from
    // the picture.
    void selectionShowsOnlyWithTheFocus()
    {
        key(Qt::Key_A, Qt::ControlModifier);
        // Taken from the active group of the palette, the colour expected while the view has the
        // focus. The same colour is then searched for after the focus has gone.
        const QColor highlight = m_view->palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(hasColour(highlight));
        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        QApplication::setActiveWindow(&other);
        other.setFocus();
        QTRY_VERIFY(!m_view->hasFocus());
        QVERIFY(!hasColour(highlight));
    }

    // The caret blinks while the view has the focus, rests shown once nothing has moved it for
    // ten seconds, and blinks again after a key.
    void theCaretBlinksThenRestsShownAndAKeyWakesIt()
    {
        // The whole viewport is compared as an image. With text and scroll position unchanged, the
        // caret is what makes two pictures differ.
        const auto picture = [this] { return m_view->viewport()->grab().toImage(); };
        key(Qt::Key_Home, Qt::ControlModifier);
        const QImage shown = picture();
        // Waits for the hidden phase, which proves that blinking has started before the test looks
        // for its end.
        QTRY_VERIFY_WITH_TIMEOUT(picture() != shown, 5000);
        // At rest once nothing changes for three blinks; well before then it blinked on.
        const int blink = QApplication::cursorFlashTime() / 2;
        // Allows the blinking period plus 20 seconds, so a caret that blinks on forever fails the
        // test instead of hanging it.
        QDeadlineTimer deadline(durvanik::view::kCaretBlinksForMilliseconds + 20'000);
        QElapsedTimer unchanged;
        unchanged.start();
        QImage last = picture();
        while (unchanged.elapsed() < 3 * blink) {
            QVERIFY2(!deadline.hasExpired(), "the caret never rests");
            // Polls far more often than a usual phase lasts, so a change isn't skipped, and keeps
            // the event loop running so that the view's timers fire.
            QTest::qWait(50);
            if (const QImage now = picture(); now != last) {
                last = now;
                unchanged.restart();
            }
        }
        // Being still isn't enough: a caret resting in its hidden phase would also stop changing,
        // but wouldn't match the first picture.
        QCOMPARE(last, shown);
        key(Qt::Key_Right);
        const QImage moved = picture();
        // The caret is now at offset 1, so the picture differs from the one at 0 even though both
        // show it.
        QVERIFY(moved != shown);
        QTRY_VERIFY_WITH_TIMEOUT(picture() != moved, 5000);
    }

    void scrollsToTheLastLineAndAutoScrollsWhileDragging()
    {
        m_view->setSource(sourceOf(std::string(1000, 'x') + "y"));
        QScrollBar *bar = m_view->verticalScrollBar();
        // A single step of 1 means that the bar counts rows, not pixels, which the value checks
        // here and in the wheel test depend on.
        QCOMPARE(bar->singleStep(), 1);
        key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        // Both the empty row after the final newline and the closing brace must be on screen at
        // the maximum, so the range has to count that last row.
        QVERIFY(!m_view->characterRect(m_view->source().text().size()).isEmpty());
        QVERIFY(!m_view->characterRect(m_view->source().text().find('}')).isEmpty());

        key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QWidget *viewport = m_view->viewport();
        pressAndDragBelow();
        // Only one move event was sent, so the further scrolling has to come from the view's own
        // timer while the button is held.
        QTRY_VERIFY(bar->value() > 3);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
        QVERIFY(m_view->selectedText().count(QLatin1Char('\n')) > 3);
    }

    void theWheelTurnsByTheDesktopsLinesAndAddsUpSmallTurns()
    {
        m_view->setSource(sourceOf(std::string(1000, 'x')));
        QScrollBar *bar = m_view->verticalScrollBar();
        const int lines = QGuiApplication::styleHints()->wheelScrollLines();
        // The delta is passed as the angle, in which 120 is one notch of a wheel; the pixel delta
        // stays empty. A negative y turns towards the end of the text.
        const auto turn = [&](QPoint delta) {
            const QPointF at(10, 10);
            QWheelEvent event(at, m_view->viewport()->mapToGlobal(at), {}, delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_view->viewport(), &event);
        };
        // With 3 lines to a notch the bar goes to 3, then to 6 after three turns of 40, back to 3,
        // and stays there for the sideways turn.
        turn({0, -120});
        QCOMPARE(bar->value(), lines);
        for (int i = 0; i < 3; ++i) {
            turn({0, -40}); // a touchpad's third of a notch
        }
        QCOMPARE(bar->value(), 2 * lines);
        turn({0, 120});
        QCOMPARE(bar->value(), lines);
        turn({-120, 0}); // sideways: the box wraps, and has nothing to scroll
        QCOMPARE(bar->value(), lines);
    }

    void wrapsLinesThatDoNotFit()
    {
        // In the text of "AB" this is offset 7, and last is 33; End must later give 34, the
        // newline behind it.
        const std::size_t first = m_view->source().text().find("1<,");
        const std::size_t last = first + 26; // the closing item's "."
        QCOMPARE(m_view->characterRect(first).top(), m_view->characterRect(last).top());
        m_view->resize(90, 150);
        const QRect start = m_view->characterRect(first);
        const QRect end = m_view->characterRect(last);
        QVERIFY(end.top() > start.top());
        QVERIFY(end.right() < m_view->viewport()->width());
        // The wrapped rows still belong to one line: End goes to the line's end.
        m_view->setSelection(first, first);
        key(Qt::Key_End);
        QCOMPARE(m_view->cursorPosition(), last + 1);
        // One pixel left of the middle lies in the character's left half, so its own offset is the
        // nearest boundary rather than the one after it.
        const QPoint inside = end.center() - QPoint(1, 0);
        QCOMPARE(m_view->core().layout().positionAt(inside.x(), inside.y()).offset, last);
    }

    // The new text must start at the top without a selection, and neither a timer left over from
    // the drag nor the late release may change that.
    void convertingDuringADragStopsItsAutoScroll()
    {
        m_view->setSource(sourceOf(std::string(1000, 'x')));
        QWidget *viewport = m_view->viewport();
        pressAndDragBelow();
        QTRY_VERIFY(m_view->verticalScrollBar()->value() > 0);
        // A new result arrives (Alt+C) while the button is still held, then it is released.
        m_view->setSource(sourceOf(std::string(1000, 'y')));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() + 20));
        // Leaves time for a remaining auto-scroll timer to fire; checking at once would pass even
        // if it were still running.
        QTest::qWait(300);
        QCOMPARE(m_view->verticalScrollBar()->value(), 0);
        QVERIFY(!m_view->hasSelection());
    }

    // With no text, the keys must leave the caret at 0, and copying must not overwrite what the
    // clipboard already holds.
    void emptyResult()
    {
        m_view->clear();
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        key(Qt::Key_End, Qt::ControlModifier);
        QVERIFY(m_view->toPlainText().isEmpty());
        QCOMPARE(m_view->cursorPosition(), 0U);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        // Paints at once instead of queuing it, so drawing without any lines is exercised before
        // the test ends.
        m_view->repaint();
    }

    // The accessible interface has to agree with the view on offsets in both directions: the caret
    // moved by keys is read through it, and a selection set through it is read from the view.
    void answersScreenReadersByOffset()
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(accessible != nullptr);
        QVERIFY(accessible->state().readOnly);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), int(m_view->source().text().size()));
        QCOMPARE(text->text(0, 1), QStringLiteral("{"));

        const int line4 = int(m_view->source().text().find("7<7"));
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(line4 + 4, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("7<78<89<.\n"));
        QCOMPARE(start, line4);
        // The end is exclusive and counts the newline: 9 characters and the line break make 35 to
        // 45.
        QCOMPARE(end, line4 + 10);
        QCOMPARE(text->textAtOffset(line4 + 3, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("78"));
        // The line before is the one at offset 7, whose 27 characters and newline give the 28
        // taken here.
        QCOMPARE(text->textBeforeOffset(line4, QAccessible::LineBoundary, &start, &end),
                 latin1(m_view->source().text().substr(m_view->source().text().find("1<,"), 28)));
        // "After" means the character following the one at the offset: 35 holds "7", so the answer
        // is the "<" at 36.
        QCOMPARE(text->textAfterOffset(line4, QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("<"));

        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Down);
        QCOMPARE(text->cursorPosition(), 2);
        text->setSelection(0, 2, 5);
        QCOMPARE(m_view->selectedText(), QStringLiteral("0<."));
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(start, 2);
        QCOMPARE(end, 5);

        const QRect rect = text->characterRect(line4);
        QVERIFY(!rect.isEmpty());
        // A quarter of the width left of the centre keeps the point in the character's left half,
        // where its own offset is the nearest boundary.
        QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), line4);
    }

private:
    // The left button pressed at the top of the view and held 20 pixels below its bottom edge.
    void pressAndDragBelow()
    {
        QWidget *viewport = m_view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 5));
        const QPointF below(5, viewport->height() + 20);
        QMouseEvent move(QEvent::MouseMove, below, viewport->mapToGlobal(below), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }

    // Sends press and release straight to the view, so the effect of the key can be checked on the
    // next line.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(m_view.get(), k, modifiers);
    }

    // Each byte becomes one QChar, so offsets and lengths in the source match those in the
    // QString. The length is passed along because a string_view need not end in a null.
    static QString latin1(std::string_view s)
    {
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    }

    // The left edge of the character at offset, in viewport coordinates.
    QPoint left(std::size_t offset) const
    {
        const QRect r = m_view->characterRect(offset);
        return {r.left() + 1, r.center().y()};
    }

    // Looks for an exact match, so a solid area such as the selection's background is found, while
    // blended pixels at glyph edges don't count.
    bool hasColour(const QColor &colour) const
    {
        const QImage image = m_view->viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    }

    // Created in init() and destroyed in cleanup(), so a pointer into the view, such as its
    // viewport or scroll bar, must not be kept beyond one test.
    std::unique_ptr<QtSourceView> m_view;
};

// Supplies main(), with the application object that widgets need. The moc output is included after
// it because Q_OBJECT stands in a .cpp file and the generated code needs the complete class.
QTEST_MAIN(SourceViewTest)
#include "sourceview_test.moc"
