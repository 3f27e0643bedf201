#pragma once

// What the shared output view needs of Windows, over one window: GDI (double-buffered), the
// scroll bar, the system caret, a timer, mouse capture, the clipboard (rendered only when a
// program asks for it), the popup menu and the accessibility events.

#include <windows.h>

#include <optional>

#include "durvanik/view/SourceView.h"
#include "durvanik/view/SourceViewPlatform.h"

namespace durvanik::win32 {

class Win32ViewPlatform final : public view::SourceViewPlatform
{
public:
    static constexpr UINT_PTR kAutoScrollTimer = 1;

    explicit Win32ViewPlatform(HWND window) : m_window(window) {}

    void setFont(HFONT font) { m_font = font; }
    HFONT font() const { return m_font; }
    // The font's advances and row height, as the view lays its rows out.
    void measure(view::SourceView &view) const;
    // Answers WM_PAINT.
    void paint(const view::SourceView &view) const;
    // The system caret belongs to the window with the focus: it goes when the focus goes.
    void focusLost();
    // Answers WM_RENDERFORMAT, WM_RENDERALLFORMATS and WM_DESTROYCLIPBOARD.
    void clipboardMessage(UINT message, WPARAM wParam);

    void invalidate() override;
    void setScrollBar(const view::ScrollBar &bar) override;
    void showCaret(const std::optional<view::Box> &caret) override;
    void startAutoScrollTimer(int milliseconds) override;
    void stopAutoScrollTimer() override;
    void captureMouse(bool capture) override;
    void putOnClipboard(view::ClipboardKind kind, view::SourceSpan span) override;
    std::optional<view::MenuCommand> showMenu(std::span<const view::MenuItem> items, double x,
                                              int y) override;
    void tellAssistiveTechnology(view::ViewChange change) override;

private:
    // Called with the clipboard open: hands it the copied text, UTF-16 with CR LF.
    void putCopiedOnClipboard() const noexcept;

    HWND m_window;
    HFONT m_font = nullptr;
    int m_caretHeight = 0; // 0 while the window has no caret
    bool m_caretHidden = true;
    // What the last copy put on the clipboard, kept until another owner takes it over.
    std::optional<view::SourceSpan> m_copied;
};

} // namespace durvanik::win32
