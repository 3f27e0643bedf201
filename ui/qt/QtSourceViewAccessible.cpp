#include "QtSourceViewAccessible.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>

#include "durvanik/view/SourceCursor.h"
#include "QtSourceView.h"
#include "QtText.h"

namespace {

using qttext::latin1;
using qttext::toInt;

// Screen readers reach the view as a read-only multi-line text. Every answer is computed from
// the offsets asked for; none walks or copies the whole text.
class QtSourceViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The role says editable text, so state() has to add that it is read-only.
    explicit QtSourceViewAccessible(QtSourceView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            // The cast is needed: the text interface is the second base and lies at another
            // address than the object, which a plain this turned into void * would lose.
            return static_cast<QAccessibleTextInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // There is one selection at most, with index 0; any other index gives 0, 0. The anchor may
        // lie after the caret, and the caller wants the bounds in order: anchor 9 and caret 4 give
        // 4 and 9.
        if (index == 0 && view()->hasSelection()) {
            *start = toInt(std::min(view()->anchorPosition(), view()->cursorPosition()));
            *end = toInt(std::max(view()->anchorPosition(), view()->cursorPosition()));
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // The view holds a single selection, so adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0) {
            // Anchor and caret both set to the caret's place: the selection goes and the caret
            // stays.
            view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
        }
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0) {
            // start becomes the anchor and end the caret, so a start beyond end selects backwards.
            view()->setSelection(clamp(start), clamp(end));
        }
    }
    int cursorPosition() const override { return toInt(view()->cursorPosition()); }
    void setCursorPosition(int position) override
    {
        view()->setSelection(clamp(position), clamp(position));
    }

    QString text(int start, int end) const override
    {
        return latin1(view()->source().text(clamp(start), clamp(end)));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                             int *end) const override
    {
        // The unit before is the one holding the character just ahead of this unit's start. In
        // "ab\ncd", offset 4 lies in the line starting at 3, and unitAt(2) gives [0, 3), "ab\n". A
        // unit starting at 0 has none before it, told by -1, -1.
        const auto [s, e] = unitAt(clamp(offset), type);
        if (s == 0) {
            *start = *end = -1;
            return {};
        }
        return unitText(unitAt(s - 1, type), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                            int *end) const override
    {
        const auto [s, e] = unitAt(clamp(offset), type);
        // e is exclusive and thus already the first offset of the next unit, unless the text ends
        // there.
        if (e >= view()->source().size()) {
            *start = *end = -1;
            return {};
        }
        return unitText(unitAt(e, type), start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                         int *end) const override
    {
        return unitText(unitAt(clamp(offset), type), start, end);
    }
    int characterCount() const override { return toInt(view()->source().size()); }

    QRect characterRect(int offset) const override
    {
        const QRect r = view()->characterRect(clamp(offset));
        // From viewport to screen coordinates. An empty rectangle is passed on unmoved, as the
        // sign that the character is not shown.
        return r.isEmpty() ? r : r.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        return toInt(view()->core().layout().positionAt(at.x(), at.y()).offset);
    }
    // Only the start is brought into view; the end is ignored.
    void scrollToSubstring(int start, int) override { view()->core().ensureVisible(clamp(start)); }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        // The text has no formatting to tell of, so it is one run from start to end with no
        // attributes.
        return {};
    }

private:
    // The constructor accepts nothing but a QtSourceView, so the widget is known to be one.
    QtSourceView *view() const { return static_cast<QtSourceView *>(widget()); }

    std::size_t clamp(int offset) const
    {
        // Negative offsets are raised to 0 before the cast, which would otherwise make them huge
        // and land them at the end. The size itself is allowed, as the caret can stand after the
        // last character: with 10 characters, -5 gives 0 and 25 gives 10.
        return std::min(std::size_t(std::max(offset, 0)), view()->source().size());
    }

    // The unit of text (character, word, line) that holds offset, as [start, end).
    std::pair<std::size_t, std::size_t> unitAt(std::size_t offset,
                                               QAccessible::TextBoundaryType type) const
    {
        const durvanik::SourceText &text = view()->source();
        switch (type) {
        case QAccessible::CharBoundary:
            return {offset, std::min(offset + 1, text.size())};
        case QAccessible::WordBoundary:
            return durvanik::view::wordAt(text, offset);
        case QAccessible::NoBoundary:
            return {0, text.size()};
        default: // sentences and paragraphs are lines here
            return durvanik::view::lineAt(text, offset);
        }
    }

    QString unitText(std::pair<std::size_t, std::size_t> unit, int *start, int *end) const
    {
        *start = toInt(unit.first);
        *end = toInt(unit.second);
        return latin1(view()->source().text(unit.first, unit.second));
    }
};

} // namespace

QAccessibleInterface *accessibleSourceView(const QString &className, QObject *object)
{
    // Qt also asks with the names of an object's base classes, and goes on to its other factories
    // on null. The string has to match the class's name: were the class renamed alone, screen
    // readers would lose the text interface.
    if (className == QLatin1String("QtSourceView")) {
        if (auto *view = qobject_cast<QtSourceView *>(object)) {
            // Qt takes ownership of the interface returned.
            return new QtSourceViewAccessible(view);
        }
    }
    return nullptr;
}
