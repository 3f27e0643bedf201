#pragma once

// The output view on Windows: the shared SourceView in a window class of the program's own.
// This class only turns window messages into the view's calls and gives the view what is the
// system's: GDI (double-buffered), the scroll bar, the system caret, a timer, mouse capture,
// the clipboard (rendered only when a program asks for it), the popup menu and the
// accessibility events. Like an edit box, it answers WM_GETTEXT with CR LF line breaks.

#include <windows.h>

#include <oleauto.h>

#include <memory>
#include <optional>
#include <string_view>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceView.h"
#include "WindowProcedure.h"

namespace durvanik::win32 {

class Win32SourceView final : private view::SourceViewPlatform
{
public:
    static constexpr const wchar_t *kClassName = L"SourceView";
    static void registerClass(HINSTANCE instance);
    // The view behind a window of the class; null for any other window.
    static Win32SourceView *from(HWND window);

    view::SourceView &core() { return m_view; }
    void setSource(SourceText source) { m_view.setSource(std::move(source)); }

private:
    friend LRESULT CALLBACK windowProcedure<Win32SourceView>(HWND, UINT, WPARAM, LPARAM);
    static Win32SourceView *attach(HWND window, const CREATESTRUCTW &)
    {
        return new Win32SourceView(window);
    }
    static void detach(Win32SourceView *view) { delete view; }
    explicit Win32SourceView(HWND window) : m_window(window) {}

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT textMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void clipboardMessage(UINT message, WPARAM wParam);

    void setFont(HFONT font);
    void paint();
    bool key(WPARAM virtualKey);
    void scroll(WORD request);
    void wheel(int delta);
    void mouseDown(LPARAM at, bool shift, bool twice);
    void contextMenu(LPARAM at);
    void focusOut();

    void invalidate() override;
    void setScrollBar(const view::ScrollBar &bar) override;
    void showCaret(const std::optional<view::Box> &caret) override;
    void startTimer(view::ViewTimer timer, int milliseconds) override;
    void stopTimer(view::ViewTimer timer) override;
    void captureMouse(bool capture) override;
    void putOnClipboard(view::ClipboardKind kind, view::SourceSpan span) override;
    std::optional<view::MenuCommand> showMenu(std::span<const view::MenuItem> items, double x,
                                              int y) override;
    void tellAssistiveTechnology(view::ViewChange change) override;

    // What a screen reader reads as the box's value: its text as the clipboard has it.
    static BSTR accessibleValue(HWND window);
    // Called with the clipboard open: hands it the copied text, UTF-16 with CR LF.
    void putCopiedOnClipboard() const;

    HWND m_window;
    HFONT m_font = nullptr;
    int m_caretHeight = 0; // 0 while the view has no caret of its own
    bool m_caretHidden = true;
    view::SourceView m_view{*this};
    // What the last copy put on the clipboard, kept until another owner takes it over.
    std::optional<view::SourceSpan> m_copied;
};

} // namespace durvanik::win32
