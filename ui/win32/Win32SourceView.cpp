#include "Win32SourceView.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

#include "durvanik/view/FormRules.h"
#include "Accessible.h"
#include "Handles.h"
#include "WindowsText.h"

namespace durvanik::win32 {
namespace {

constexpr UINT_PTR kAutoScrollTimer = 1;

// A value larger than this is left out of what assistive technology reads: no screen reader
// reads hundreds of megabytes, and building the string would double the memory the output
// takes.
constexpr std::size_t kMaxAccessibleValue = 16 * 1024 * 1024;

int toInt(std::size_t n)
{
    return int(std::min<std::size_t>(n, INT_MAX));
}

bool held(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

std::optional<view::Key> viewKey(WPARAM virtualKey)
{
    static constexpr std::pair<WPARAM, view::Key> kKeys[] = {
        {VK_LEFT, view::Key::Left}, {VK_RIGHT, view::Key::Right},   {VK_UP, view::Key::Up},
        {VK_DOWN, view::Key::Down}, {VK_PRIOR, view::Key::PageUp},  {VK_NEXT, view::Key::PageDown},
        {VK_HOME, view::Key::Home}, {VK_END, view::Key::End},       {'A', view::Key::A},
        {'C', view::Key::C},        {VK_INSERT, view::Key::Insert},
    };
    for (const auto &[virtualCode, key] : kKeys) {
        if (virtualKey == virtualCode) {
            return key;
        }
    }
    return std::nullopt;
}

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
        const RECT r{int(area.x), area.y, int(area.x + area.width), area.y + area.height};
        FillRect(m_dc, &r, GetSysColorBrush(systemColour(colour)));
    }
    void drawText(double x, int y, std::string_view text, view::Colour colour) override
    {
        SetTextColor(m_dc, GetSysColor(systemColour(colour)));
        TextOutA(m_dc, int(x), y, text.data(), toInt(text.size()));
    }

private:
    HDC m_dc;
};

} // namespace

void Win32SourceView::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &windowProcedure<Win32SourceView>;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.hbrBackground = nullptr; // the view paints all of itself
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
}

Win32SourceView *Win32SourceView::from(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, int(std::size(name)));
    if (std::wstring_view(name) != kClassName) {
        return nullptr;
    }
    return reinterpret_cast<Win32SourceView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32SourceView::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        setFont(reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE:
        m_view.resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_GETDLGCODE:
        // Arrows move the caret here; Tab, Enter and Escape stay the window's. Typed characters
        // are claimed too, and change nothing: otherwise the dialog manager would take a letter
        // as the button's access key.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        return key(wParam) ? 0 : DefWindowProcW(m_window, message, wParam, lParam);
    case WM_VSCROLL:
        scroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        wheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        mouseDown(lParam, (wParam & MK_SHIFT) != 0, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        m_view.mouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        m_view.mouseRelease();
        return 0;
    case WM_TIMER:
        if (wParam == kAutoScrollTimer) {
            m_view.timerTick(view::ViewTimer::AutoScroll);
        }
        return 0;
    case WM_CONTEXTMENU:
        contextMenu(lParam);
        return 0;
    case WM_SETFOCUS:
        m_view.focusIn();
        return 0;
    case WM_KILLFOCUS:
        focusOut();
        return 0;
    case WM_COPY:
        m_view.copy();
        return 0;
    case WM_GETOBJECT:
        return accessibleObject(
            m_window, wParam, lParam,
            {form::kControls[form::kOutputMemo].accessibleName, &accessibleValue});
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_DESTROYCLIPBOARD:
        clipboardMessage(message, wParam);
        return 0;
    default:
        return textMessage(message, wParam, lParam);
    }
}

// Its text is read as an edit box's is, with CR LF line breaks; nothing can set it.
LRESULT Win32SourceView::textMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETTEXTLENGTH:
        return toInt(windowsTextUnits(m_view.text()));
    case WM_GETTEXT: {
        if (wParam == 0) {
            return 0;
        }
        auto *out = reinterpret_cast<wchar_t *>(lParam);
        const std::size_t written =
            writeWindowsText(m_view.text(), out, std::min<std::size_t>(wParam - 1, INT_MAX));
        out[written] = L'\0';
        return LRESULT(written);
    }
    case WM_SETTEXT:
        return FALSE;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void Win32SourceView::clipboardMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_RENDERFORMAT:
        if (wParam == CF_UNICODETEXT) {
            putCopiedOnClipboard();
        }
        break;
    case WM_RENDERALLFORMATS:
        // The view is going away: what it promised must be on the clipboard now.
        if (OpenClipboard(m_window)) {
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

void Win32SourceView::setFont(HFONT font)
{
    m_font = font;
    WindowDc dc(m_window);
    const Selected selected(dc.get(),
                            m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    view::SourceLayout::Advances advances{};
    INT widths[256] = {};
    if (GetCharWidth32W(dc.get(), 0, 255, widths)) {
        std::copy(std::begin(widths), std::end(widths), advances.begin());
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    m_view.setMetrics(advances, metrics.tmHeight);
}

void Win32SourceView::paint()
{
    PAINTSTRUCT ps{};
    HDC target = BeginPaint(m_window, &ps);
    RECT client{};
    GetClientRect(m_window, &client);
    MemoryDc dc(target);
    const BitmapHandle bitmap(
        CreateCompatibleBitmap(target, std::max(1L, client.right), std::max(1L, client.bottom)));
    const Selected selectedBitmap(dc.get(), bitmap.get());
    const Selected selectedFont(dc.get(),
                                m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    GdiSurface surface(dc.get());
    m_view.paint(surface);
    BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
    EndPaint(m_window, &ps);
}

bool Win32SourceView::key(WPARAM virtualKey)
{
    const std::optional<view::Key> k = viewKey(virtualKey);
    return k && m_view.key(*k, held(VK_CONTROL), held(VK_SHIFT));
}

void Win32SourceView::scroll(WORD request)
{
    switch (request) {
    case SB_LINEUP:
        return m_view.scroll(view::ScrollRequest::LineUp);
    case SB_LINEDOWN:
        return m_view.scroll(view::ScrollRequest::LineDown);
    case SB_PAGEUP:
        return m_view.scroll(view::ScrollRequest::PageUp);
    case SB_PAGEDOWN:
        return m_view.scroll(view::ScrollRequest::PageDown);
    case SB_TOP:
        return m_view.scroll(view::ScrollRequest::Top);
    case SB_BOTTOM:
        return m_view.scroll(view::ScrollRequest::Bottom);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_window, SB_VERT, &info);
        return m_view.scrollTo(std::size_t(std::max(0, info.nTrackPos)));
    }
    default:
        return;
    }
}

void Win32SourceView::wheel(int delta)
{
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    m_view.scrollLines(-std::ptrdiff_t(delta / WHEEL_DELTA) * std::min<UINT>(lines, 1000));
}

void Win32SourceView::mouseDown(LPARAM at, bool shift, bool twice)
{
    SetFocus(m_window);
    if (twice) {
        m_view.mouseDoubleClick(GET_X_LPARAM(at), GET_Y_LPARAM(at));
    } else {
        m_view.mousePress(GET_X_LPARAM(at), GET_Y_LPARAM(at), shift);
    }
}

void Win32SourceView::contextMenu(LPARAM at)
{
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) { // from the keyboard
        m_view.contextMenu(std::nullopt);
        return;
    }
    ScreenToClient(m_window, &point);
    m_view.contextMenu(std::pair{double(point.x), int(point.y)});
}

void Win32SourceView::focusOut()
{
    m_view.focusOut();
    // The system caret belongs to the window with the focus.
    if (m_caretHeight != 0) {
        DestroyCaret();
        m_caretHeight = 0;
        m_caretHidden = true;
    }
}

void Win32SourceView::invalidate()
{
    InvalidateRect(m_window, nullptr, FALSE);
}

void Win32SourceView::setScrollBar(const view::ScrollBar &bar)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Always shown, as the box's scroll bar setting asks; disabled while everything fits.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nPage = UINT(toInt(bar.page));
    info.nMax = toInt(bar.maximum) + int(info.nPage) - 1;
    info.nPos = toInt(bar.position);
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
}

void Win32SourceView::showCaret(const std::optional<view::Box> &caret)
{
    // Hiding is counted by the system: hide and show only when that changes.
    if (!caret) {
        if (m_caretHeight != 0 && !m_caretHidden) {
            HideCaret(m_window);
            m_caretHidden = true;
        }
        return;
    }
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

void Win32SourceView::startTimer(view::ViewTimer, int milliseconds)
{
    SetTimer(m_window, kAutoScrollTimer, UINT(milliseconds), nullptr);
}

void Win32SourceView::stopTimer(view::ViewTimer)
{
    KillTimer(m_window, kAutoScrollTimer);
}

void Win32SourceView::captureMouse(bool capture)
{
    if (capture) {
        SetCapture(m_window);
    } else if (GetCapture() == m_window) {
        ReleaseCapture();
    }
}

void Win32SourceView::putOnClipboard(view::ClipboardKind kind, view::SourceSpan span)
{
    if (kind != view::ClipboardKind::Clipboard || !OpenClipboard(m_window)) {
        return;
    }
    EmptyClipboard();
    // Delayed rendering: the text is built when a program pastes it, not on every copy.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    m_copied = std::move(span);
}

std::optional<view::MenuCommand> Win32SourceView::showMenu(std::span<const view::MenuItem> items,
                                                           double x, int y)
{
    const MenuHandle menu(CreatePopupMenu());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].separatorBefore) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        }
        std::wstring label(items[i].label.begin(), items[i].label.end());
        label += L'\t';
        label.append(items[i].shortcut.begin(), items[i].shortcut.end());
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

void Win32SourceView::tellAssistiveTechnology(view::ViewChange change)
{
    // The system caret reports its own moves.
    if (change == view::ViewChange::Text) {
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
    } else if (change == view::ViewChange::Selection) {
        NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, m_window, OBJID_CLIENT, CHILDID_SELF);
    }
}

void Win32SourceView::putCopiedOnClipboard() const
{
    if (!m_copied) {
        return;
    }
    const std::string_view copied = m_copied->text();
    const std::size_t units = windowsTextUnits(copied);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    out[writeWindowsText(copied, out, units)] = L'\0';
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);
    }
}

BSTR Win32SourceView::accessibleValue(HWND window)
{
    Win32SourceView *view = from(window);
    if (view == nullptr || view->m_view.text().size() > kMaxAccessibleValue) {
        return nullptr;
    }
    const std::string_view text = view->m_view.text();
    const std::size_t units = windowsTextUnits(text);
    BSTR value = SysAllocStringLen(nullptr, UINT(units));
    if (value != nullptr) {
        writeWindowsText(text, value, units);
    }
    return value;
}

} // namespace durvanik::win32
