#include "OutputMemo.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "durvanik/view/FormRules.h"
#include "Accessible.h"
#include "Failures.h"
#include "Handles.h"

namespace durvanik::win32 {
namespace {

constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr UINT kCopyCommand = 1;
constexpr UINT kSelectAllCommand = 2;

int toInt(std::size_t n)
{
    return int(std::min<std::size_t>(n, INT_MAX));
}

// A value larger than this is left out of what assistive technology reads: no screen reader
// reads hundreds of megabytes, and building the string would double the memory the output
// takes.
constexpr std::size_t kMaxAccessibleValue = 16 * 1024 * 1024;

// The text as other Windows programs take it, from the clipboard or a screen reader: UTF-16
// with CR LF line breaks.
std::size_t windowsTextUnits(std::string_view text)
{
    return text.size() + std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// Writes at most room units of it; returns how many were written.
std::size_t writeWindowsText(std::string_view text, wchar_t *out, std::size_t room)
{
    std::size_t written = 0;
    for (const char c : text) {
        if (c == '\n' && written < room) {
            out[written++] = L'\r';
        }
        if (written == room) {
            break;
        }
        out[written++] = wchar_t(static_cast<unsigned char>(c));
    }
    return written;
}

bool held(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

std::optional<view::Key> viewKey(WPARAM virtualKey)
{
    switch (virtualKey) {
    case VK_LEFT:
        return view::Key::Left;
    case VK_RIGHT:
        return view::Key::Right;
    case VK_UP:
        return view::Key::Up;
    case VK_DOWN:
        return view::Key::Down;
    case VK_PRIOR:
        return view::Key::PageUp;
    case VK_NEXT:
        return view::Key::PageDown;
    case VK_HOME:
        return view::Key::Home;
    case VK_END:
        return view::Key::End;
    case 'A':
        return view::Key::A;
    case 'C':
        return view::Key::C;
    case VK_INSERT:
        return view::Key::Insert;
    default:
        return std::nullopt;
    }
}

} // namespace

void OutputMemo::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &OutputMemo::windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.hbrBackground = nullptr; // the box paints all of itself
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
}

OutputMemo *OutputMemo::from(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, int(std::size(name)));
    if (std::wstring_view(name) != kClassName) {
        return nullptr;
    }
    return reinterpret_cast<OutputMemo *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK OutputMemo::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<OutputMemo *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = new (std::nothrow) OutputMemo(window);
        if (self == nullptr) {
            return FALSE;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return guarded(window, 0, [&] { return self->handle(message, wParam, lParam); });
}

LRESULT OutputMemo::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        setFont(reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE:
        resize(LOWORD(lParam), HIWORD(lParam));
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
        if (key(wParam)) {
            return 0;
        }
        break;
    case WM_VSCROLL:
        scroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        wheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0,
                  message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        mouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        mouseUp();
        return 0;
    case WM_TIMER:
        if (wParam == kAutoScrollTimer) {
            autoScroll();
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        contextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        updateCaret();
        InvalidateRect(m_window, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        updateCaret();
        InvalidateRect(m_window, nullptr, FALSE);
        return 0;
    case WM_COPY:
        copy();
        return 0;
    // Its text is read as an edit box's is, with CR LF line breaks; nothing can set it.
    case WM_GETTEXTLENGTH:
        return toInt(windowsTextUnits(text()));
    case WM_GETTEXT:
        if (wParam == 0) {
            return 0;
        } else {
            auto *out = reinterpret_cast<wchar_t *>(lParam);
            const std::size_t written =
                writeWindowsText(text(), out, std::min<std::size_t>(wParam - 1, INT_MAX));
            out[written] = L'\0';
            return LRESULT(written);
        }
    case WM_SETTEXT:
        return FALSE;
    case WM_GETOBJECT:
        return accessibleObject(m_window, wParam, lParam,
                                {form::kOutputAccessibleName, &accessibleValue});
    case WM_RENDERFORMAT:
        if (wParam == CF_UNICODETEXT) {
            putCopiedOnClipboard();
        }
        return 0;
    case WM_RENDERALLFORMATS:
        // The box is going away: what it promised must be on the clipboard now.
        if (OpenClipboard(m_window)) {
            if (GetClipboardOwner() == m_window) {
                putCopiedOnClipboard();
            }
            CloseClipboard();
        }
        return 0;
    case WM_DESTROYCLIPBOARD:
        m_copiedSource.reset();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void OutputMemo::setSource(SourceText source)
{
    m_layout.setSource(std::move(source));
    // A drag in progress belongs to the old text; its auto-scroll must not go on.
    m_cursor.reset();
    KillTimer(m_window, kAutoScrollTimer);
    if (GetCapture() == m_window) {
        ReleaseCapture();
    }
    changed();
}

void OutputMemo::setFont(HFONT font)
{
    m_font = font;
    WindowDc dc(m_window);
    const Selected selected(dc.get(),
                            m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    view::SourceLayout::Advances advances{};
    INT widths[256] = {};
    if (GetCharWidth32W(dc.get(), 0, 255, widths)) {
        for (std::size_t c = 0; c < advances.size(); ++c) {
            advances[c] = widths[c];
        }
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    m_ascent = metrics.tmAscent;
    m_layout.setMetrics(advances, metrics.tmHeight);
    changed();
}

void OutputMemo::resize(int width, int height)
{
    m_layout.setViewSize(width, height);
    changed();
}

void OutputMemo::changed()
{
    updateScrollBar();
    updateCaret();
    InvalidateRect(m_window, nullptr, FALSE);
}

void OutputMemo::updateScrollBar()
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Always shown, as the box's scroll bar setting asks; disabled while everything fits.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nPage = UINT(toInt(m_layout.pageRows()));
    info.nMax = toInt(m_layout.maxTopLine()) + int(info.nPage) - 1;
    info.nPos = toInt(m_layout.topLine());
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
}

void OutputMemo::updateCaret()
{
    if (!m_focused) {
        if (m_caretMade) {
            DestroyCaret();
            m_caretMade = false;
        }
        return;
    }
    if (!m_caretMade) {
        CreateCaret(m_window, nullptr, 1, m_layout.lineHeight());
        m_caretMade = true;
    }
    const std::optional<view::Box> box = m_layout.caretBox(m_cursor.caret());
    if (box) {
        SetCaretPos(int(box->x), box->y);
        ShowCaret(m_window);
    } else {
        HideCaret(m_window);
    }
}

void OutputMemo::paint()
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
    FillRect(dc.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc.get(), TRANSPARENT);

    const std::string_view all = text();
    const std::size_t selStart = m_cursor.selectionStart();
    const std::size_t selEnd = m_cursor.selectionEnd();
    // The selection shows only while the box has the focus.
    const bool showSelection = m_focused && selStart != selEnd;
    const int lineHeight = m_layout.lineHeight();
    m_layout.forEachVisibleRow([&](const view::PlacedRow &placed) {
        const view::Row &row = placed.row;
        SetTextColor(dc.get(), GetSysColor(COLOR_WINDOWTEXT));
        TextOutA(dc.get(), view::kMargin, placed.y, all.data() + row.start,
                 int(row.end - row.start));
        if (const auto part = m_layout.selectionInRow(row, selStart, selEnd);
            showSelection && part) {
            const RECT area{int(part->left), placed.y, int(part->right), placed.y + lineHeight};
            FillRect(dc.get(), &area, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc.get(), GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc.get(), area.left, placed.y, all.data() + part->start,
                     int(part->end - part->start));
        }
    });
    BitBlt(target, 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
    EndPaint(m_window, &ps);
}

bool OutputMemo::key(WPARAM virtualKey)
{
    const std::optional<view::Key> k = viewKey(virtualKey);
    if (!k) {
        return false;
    }
    const std::optional<view::KeyCommand> command =
        view::commandForKey(*k, held(VK_CONTROL), held(VK_SHIFT));
    if (!command) {
        return false;
    }
    if (command->command == view::Command::Copy) {
        copy();
    } else {
        m_cursor.execute(*command, m_layout);
        changed();
    }
    return true;
}

void OutputMemo::scroll(WORD request)
{
    const std::size_t top = m_layout.topLine();
    switch (request) {
    case SB_LINEUP:
        m_layout.setTopLine(top == 0 ? 0 : top - 1);
        break;
    case SB_LINEDOWN:
        m_layout.setTopLine(top + 1);
        break;
    case SB_PAGEUP:
        m_layout.setTopLine(m_layout.topLineAfterPage(false));
        break;
    case SB_PAGEDOWN:
        m_layout.setTopLine(m_layout.topLineAfterPage(true));
        break;
    case SB_TOP:
        m_layout.setTopLine(0);
        break;
    case SB_BOTTOM:
        m_layout.setTopLine(m_layout.maxTopLine());
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_window, SB_VERT, &info);
        m_layout.setTopLine(std::size_t(std::max(0, info.nTrackPos)));
        break;
    }
    default:
        return;
    }
    changed();
}

void OutputMemo::wheel(int delta)
{
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int steps = delta / WHEEL_DELTA * int(std::min<UINT>(lines, 1000));
    const std::size_t top = m_layout.topLine();
    if (steps > 0) {
        m_layout.setTopLine(top > std::size_t(steps) ? top - std::size_t(steps) : 0);
    } else {
        m_layout.setTopLine(top + std::size_t(-steps));
    }
    changed();
}

void OutputMemo::mouseDown(int x, int y, bool shift, bool twice)
{
    SetFocus(m_window);
    SetCapture(m_window);
    m_lastDrag = {x, y};
    if (twice) {
        m_cursor.doubleClick(m_layout, x, y);
    } else {
        m_cursor.press(m_layout, x, y, shift);
    }
    changed();
}

void OutputMemo::mouseMove(int x, int y)
{
    if (!m_cursor.dragging()) {
        return;
    }
    m_lastDrag = {x, y};
    m_cursor.dragTo(m_layout, x, y);
    changed();
    // Past the top or bottom edge, the box scrolls on by itself while the button is held.
    if (y < 0 || y >= m_layout.viewHeight()) {
        SetTimer(m_window, kAutoScrollTimer, 50, nullptr);
    } else {
        KillTimer(m_window, kAutoScrollTimer);
    }
}

void OutputMemo::mouseUp()
{
    if (m_cursor.dragging()) {
        m_cursor.release();
        KillTimer(m_window, kAutoScrollTimer);
        if (GetCapture() == m_window) {
            ReleaseCapture();
        }
    }
}

void OutputMemo::autoScroll()
{
    if (!m_cursor.autoScroll(m_layout, m_lastDrag.x, m_lastDrag.y)) {
        KillTimer(m_window, kAutoScrollTimer);
    }
    changed();
}

void OutputMemo::contextMenu(int x, int y)
{
    if (x == -1 && y == -1) { // from the keyboard: at the caret
        const std::optional<view::Box> box = m_layout.caretBox(m_cursor.caret());
        POINT at{box ? int(box->x) : 0, box ? box->y + box->height : 0};
        ClientToScreen(m_window, &at);
        x = at.x;
        y = at.y;
    }
    const MenuHandle menu(CreatePopupMenu());
    AppendMenuW(menu.get(), MF_STRING | (m_cursor.hasSelection() ? 0U : MF_GRAYED), kCopyCommand,
                L"&Copy\tCtrl+C");
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | (text().empty() ? MF_GRAYED : 0U), kSelectAllCommand,
                L"Select &All\tCtrl+A");
    const UINT chosen = UINT(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, m_window, nullptr));
    if (chosen == kCopyCommand) {
        copy();
    } else if (chosen == kSelectAllCommand) {
        selectAll();
    }
}

void OutputMemo::selectAll()
{
    m_cursor.execute({view::Command::SelectAll}, m_layout);
    changed();
}

void OutputMemo::copy()
{
    if (!m_cursor.hasSelection() || !OpenClipboard(m_window)) {
        return;
    }
    EmptyClipboard();
    // Delayed rendering: the text is built when a program pastes it, not on every copy.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    m_copiedSource = m_layout.sharedSource();
    m_copiedStart = m_cursor.selectionStart();
    m_copiedEnd = m_cursor.selectionEnd();
}

void OutputMemo::putCopiedOnClipboard() const
{
    if (HGLOBAL text = renderCopied(); text != nullptr) {
        if (SetClipboardData(CF_UNICODETEXT, text) == nullptr) {
            GlobalFree(text);
        }
    }
}

HGLOBAL OutputMemo::renderCopied() const
{
    if (!m_copiedSource) {
        return nullptr;
    }
    const std::string_view copied =
        m_copiedSource->text().substr(m_copiedStart, m_copiedEnd - m_copiedStart);
    const std::size_t units = windowsTextUnits(copied);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    out[writeWindowsText(copied, out, units)] = L'\0';
    GlobalUnlock(memory);
    return memory;
}

BSTR OutputMemo::accessibleValue(HWND window)
{
    const OutputMemo *memo = from(window);
    if (memo == nullptr || memo->text().size() > kMaxAccessibleValue) {
        return nullptr;
    }
    const std::string_view text = memo->text();
    const std::size_t units = windowsTextUnits(text);
    BSTR value = SysAllocStringLen(nullptr, UINT(units));
    if (value != nullptr) {
        writeWindowsText(text, value, units);
    }
    return value;
}

} // namespace durvanik::win32
