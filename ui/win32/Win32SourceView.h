#pragma once

// The read-only box that shows the generated source: a window class of the program's own
// that paints the rows the shared layout places (GDI, double-buffered) and keeps the caret and
// the selection in the shared cursor. It shows a million lines as quickly as a hundred, because
// it keeps the conversion's result as it came and paints only the rows on screen.

#include <windows.h>

#include <oleauto.h>

#include <memory>
#include <string_view>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceCursor.h"
#include "durvanik/view/SourceLayout.h"

namespace durvanik::win32 {

class OutputMemo
{
public:
    static constexpr const wchar_t *kClassName = L"TDurvanikSourceView";
    static void registerClass(HINSTANCE instance);
    // The box behind a window of the class; null for any other window.
    static OutputMemo *from(HWND window);

    // Shows source in place of what the box held; the box keeps the buffer, no copy is made.
    void setSource(SourceText source);
    std::string_view text() const { return m_layout.text(); }
    // Puts the selection on the clipboard, rendered only when a program asks for it.
    void copy();
    void selectAll();

private:
    explicit OutputMemo(HWND window) : m_window(window) {}
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void setFont(HFONT font);
    void resize(int width, int height);
    void paint();
    bool key(WPARAM virtualKey);
    void scroll(WORD request);
    void wheel(int delta);
    void mouseDown(int x, int y, bool shift, bool twice);
    void mouseMove(int x, int y);
    void mouseUp();
    void autoScroll();
    void contextMenu(int x, int y);
    // After the cursor or the scroll position changed.
    void changed();
    void updateScrollBar();
    void updateCaret();
    // What a screen reader reads as the box's value: its text as the clipboard has it.
    static BSTR accessibleValue(HWND window);
    // The copied text as the clipboard wants it: UTF-16 with CR LF line breaks.
    HGLOBAL renderCopied() const;
    // Called with the clipboard open: hands it the rendered text.
    void putCopiedOnClipboard() const;

    HWND m_window;
    HFONT m_font = nullptr;
    int m_ascent = 0;
    bool m_focused = false;
    bool m_caretMade = false;
    POINT m_lastDrag{};
    view::SourceLayout m_layout;
    view::SourceCursor m_cursor;
    // What the last copy put on the clipboard, kept until another owner takes it over.
    std::shared_ptr<const SourceText> m_copiedSource;
    std::size_t m_copiedStart = 0;
    std::size_t m_copiedEnd = 0;
};

} // namespace durvanik::win32
