#include "Win32ViewPlatform.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

#include "Handles.h"
#include "CodePageText.h"
#include "SourceTextUtf16.h"

namespace durvanik::win32 {
namespace {

// The system colour of each of the view's colours.
int systemColour(view::Colour colour)
{
    switch (colour) {
    case view::Colour::Background:
        return COLOR_BTNFACE;
    case view::Colour::Highlight:
        return COLOR_HIGHLIGHT;
    case view::Colour::HighlightedText:
        return COLOR_HIGHLIGHTTEXT;
    case view::Colour::Text:
        break;
    }
    return COLOR_WINDOWTEXT;
}

class GdiSurface final : public view::Surface
{
public:
    explicit GdiSurface(HDC dc) : m_dc(dc) { SetBkMode(dc, TRANSPARENT); }

    void fill(const view::Box &area, view::Colour colour) override
    {
        // Each edge is truncated from its own sum, so neighbouring boxes meet without a gap: x
        // 10.6 and width 5.6 give 10 to 16, and a box starting at 16.2 starts at 16.
        const RECT r{int(area.x), area.y, int(area.x + area.width), area.y + area.height};
        FillRect(m_dc, &r, GetSysColorBrush(systemColour(colour)));
    }
    void drawText(double x, int y, std::string_view text, view::Colour colour) override
    {
        const std::wstring wide = widenAscii(text); // the source is ASCII
        SetTextColor(m_dc, GetSysColor(systemColour(colour)));
        TextOutW(m_dc, int(x), y, wide.data(), toInt(wide.size()));
    }

private:
    HDC m_dc;
};

} // namespace

void Win32ViewPlatform::focusLost()
{
    // The zero height makes the next showCaret create a caret again, since it differs from the
    // height asked for.
    if (m_caretHeight != 0) {
        DestroyCaret();
        m_caretHeight = 0;
        m_caretHidden = true;
    }
}

void Win32ViewPlatform::clipboardMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_RENDERFORMAT:
        // The program that is pasting already has the clipboard open here, so it must not be
        // opened again.
        if (wParam == CF_UNICODETEXT) {
            putCopiedOnClipboard();
        }
        break;
    case WM_RENDERALLFORMATS:
        // The window is going away: what it promised must be on the clipboard now.
        if (OpenClipboard(m_window)) {
            // Another program may have taken the clipboard over before it was opened; its contents
            // must not be overwritten.
            if (GetClipboardOwner() == m_window) {
                putCopiedOnClipboard();
            }
            CloseClipboard();
        }
        break;
    default: // WM_DESTROYCLIPBOARD
        m_copied.reset();
        break;
    }
}

void Win32ViewPlatform::measure(view::SourceView &view) const
{
    WindowDc dc(m_window);
    const Selected selected(dc.get(),
                            m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    // Where the font cannot be measured, the view keeps the figures it had; where only its
    // characters' widths cannot, each is taken as the font's average.
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc.get(), &metrics) || metrics.tmHeight <= 0) {
        return;
    }
    view::SourceLayout::Advances advances{};
    INT widths[256] = {};
    if (GetCharWidth32W(dc.get(), 0, 255, widths)) {
        std::copy(std::begin(widths), std::end(widths), advances.begin());
    } else {
        advances.fill(metrics.tmAveCharWidth);
    }
    view.setMetrics(advances, metrics.tmHeight);
}

void Win32ViewPlatform::paint(const view::SourceView &view) const
{
    PAINTSTRUCT ps{};
    HDC target = BeginPaint(m_window, &ps);
    RECT client{};
    GetClientRect(m_window, &client);
    MemoryDc dc(target);
    // Made compatible with target, not dc: a new memory context holds a monochrome bitmap. An
    // empty client area still gets one pixel, as a zero size would give a monochrome bitmap too.
    const BitmapHandle bitmap(
        CreateCompatibleBitmap(target, std::max(1L, client.right), std::max(1L, client.bottom)));
    const Selected selectedBitmap(dc.get(), bitmap.get());
    const Selected selectedFont(dc.get(),
                                m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    GdiSurface surface(dc.get());
    view.paint(surface);
    BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
    EndPaint(m_window, &ps);
}

void Win32ViewPlatform::invalidate()
{
    InvalidateRect(m_window, nullptr, FALSE);
}

void Win32ViewPlatform::setScrollBar(const view::ScrollBar &bar)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Always shown, as the box's scroll bar setting asks; disabled while everything fits.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nPage = UINT(toInt(bar.page));
    // Windows stops the position at nMax - nPage + 1, so the page is added here: maximum 80 and
    // page 20 give nMax 99, and the thumb stops at 80. With maximum 0 the page covers the whole
    // range and the bar is disabled.
    info.nMax = toInt(bar.maximum) + int(info.nPage) - 1;
    info.nPos = toInt(bar.position);
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
}

void Win32ViewPlatform::showCaret(const std::optional<view::Box> &caret)
{
    // Hiding is counted by the system: hide and show only when that changes.
    if (!caret) {
        if (m_caretHeight != 0 && !m_caretHidden) {
            HideCaret(m_window);
            m_caretHidden = true;
        }
        return;
    }
    // True for a first caret, after focusLost and when the row height changes. CreateCaret
    // destroys the previous caret itself.
    if (m_caretHeight != caret->height) {
        CreateCaret(m_window, nullptr, 1, caret->height); // hidden until shown
        m_caretHeight = caret->height;
        m_caretHidden = true;
    }
    SetCaretPos(int(caret->x), caret->y);
    if (m_caretHidden) {
        ShowCaret(m_window);
        m_caretHidden = false;
    }
}

void Win32ViewPlatform::startAutoScrollTimer(int milliseconds)
{
    SetTimer(m_window, kAutoScrollTimer, UINT(milliseconds), nullptr);
}

void Win32ViewPlatform::stopAutoScrollTimer()
{
    KillTimer(m_window, kAutoScrollTimer);
}

void Win32ViewPlatform::captureMouse(bool capture)
{
    if (capture) {
        // ReleaseCapture would also take the mouse from another window of this thread, hence the
        // check.
        SetCapture(m_window);
    } else if (GetCapture() == m_window) {
        ReleaseCapture();
    }
}

void Win32ViewPlatform::putOnClipboard(view::ClipboardKind kind, view::SourceSpan span)
{
    if (kind != view::ClipboardKind::Clipboard || !OpenClipboard(m_window)) {
        return;
    }
    // Emptying also makes this window the owner, which is the one Windows asks to render the text
    // later.
    EmptyClipboard();
    // Delayed rendering: the text is built when a program pastes it, not on every copy.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    // Stored last: EmptyClipboard sends WM_DESTROYCLIPBOARD to the previous owner, and if that is
    // this window, clipboardMessage resets m_copied.
    m_copied = std::move(span);
}

std::optional<view::MenuCommand> Win32ViewPlatform::showMenu(std::span<const view::MenuItem> items,
                                                             double x, int y)
{
    const MenuHandle menu(CreatePopupMenu());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].separatorBefore) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        }
        const std::wstring label =
            widenAscii(items[i].label) + L'\t' + widenAscii(items[i].shortcut);
        // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen: the item at
        // index 2 has id 3, and is found again as chosen - 1. Separators take no number.
        AppendMenuW(menu.get(), MF_STRING | (items[i].enabled ? 0U : MF_GRAYED), i + 1,
                    label.c_str());
    }
    POINT at{int(x), y};
    ClientToScreen(m_window, &at);
    const auto chosen = std::size_t(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                   at.x, at.y, 0, m_window, nullptr));
    if (chosen == 0 || chosen > items.size()) {
        return std::nullopt;
    }
    return items[chosen - 1].command;
}

void Win32ViewPlatform::tellAssistiveTechnology(view::ViewChange change)
{
    // The system caret reports its own moves.
    if (change == view::ViewChange::Text) {
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
    } else if (change == view::ViewChange::Selection) {
        NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, m_window, OBJID_CLIENT, CHILDID_SELF);
    }
}

void Win32ViewPlatform::putCopiedOnClipboard() const noexcept
{
    if (!m_copied) {
        return;
    }
    // A program waits for the text: where it cannot be had, it gets nothing, and no box comes
    // up in its way.
    const view::SourceSpan &copied = *m_copied;
    const std::size_t units = windowsTextUnits(*copied.source, copied.start, copied.end);
    // The extra unit is for the terminating zero, which units leaves out: 4 units need 10 bytes.
    // The clipboard requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        return;
    }
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    if (out == nullptr) {
        GlobalFree(memory);
        return;
    }
    out[writeWindowsText(*copied.source, copied.start, copied.end, out, units)] = L'\0';
    GlobalUnlock(memory);
    // On success the system owns the memory and it must not be freed here; on failure it is still
    // ours.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);
    }
}

} // namespace durvanik::win32
