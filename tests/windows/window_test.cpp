// The Windows window as a user and a screen reader meet it: the real window and its message
// loop with the dialog manager, keys posted to the focused control and translated by the loop,
// and everything read back through the controls themselves and through AccessibleObjectFromWindow.

#include <windows.h>

#include <oleacc.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "durvanik/Conversion.h"
#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "MainF.h"
#include "support/FailingNew.h"
#include "support/FormFigures.h"
#include "support/WindowKeys.h"
#include "Win32SourceView.h"

namespace rules = durvanik::form;

namespace {

using durvanik::testing::FailingNew;

} // namespace

namespace {

std::wstring windowsText(std::string_view text)
{
    std::wstring out;
    for (const char c : text) {
        if (c == '\n') {
            out += L'\r';
        }
        out += wchar_t(static_cast<unsigned char>(c));
    }
    return out;
}

// The output for a text of ASCII letters, with the CR LF line breaks that the clipboard and
// an edit box have.
std::wstring expectedOutput(std::string_view codes)
{
    return windowsText(durvanik::ConvertText(durvanik::asCodes(codes)).text());
}

std::wstring windowText(HWND window)
{
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    text.resize(std::size_t(SendMessageW(window, WM_GETTEXT, text.size(), LPARAM(text.data()))));
    return text;
}

std::pair<DWORD, DWORD> selection(HWND edit)
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    return {start, end};
}

std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t *>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void putOnClipboard(std::wstring_view text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    text.copy(out, text.size());
    out[text.size()] = L'\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

enum Modifier : unsigned
{
    None = 0,
    Shift = 1,
    Ctrl = 2,
    Alt = 4
};

struct Key
{
    const char *name;
    WORD virtualKey;
    unsigned modifiers;
};

// The keys of the window's table as the keyboard sends them.
Key windowsKey(const durvanik::testing::KeyPress &press)
{
    using durvanik::testing::WindowKey;
    WORD virtualKey = 'C';
    switch (press.key) {
    case WindowKey::Tab:
        virtualKey = VK_TAB;
        break;
    case WindowKey::Enter:
        virtualKey = VK_RETURN;
        break;
    case WindowKey::Space:
        virtualKey = VK_SPACE;
        break;
    case WindowKey::C:
        break;
    case WindowKey::Escape:
        virtualKey = VK_ESCAPE;
        break;
    }
    const unsigned modifiers = ((press.modifiers & durvanik::testing::ShiftHeld) ? Shift : None) |
                               ((press.modifiers & durvanik::testing::AltHeld) ? Alt : None);
    return {press.name, virtualKey, modifiers};
}

const Key kTab = windowsKey(durvanik::testing::kTab);
const Key kSpace = windowsKey(durvanik::testing::kSpace);
const Key kAltC = windowsKey(durvanik::testing::kAltC);

class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        TMainForm::registerClass(instance);
        durvanik::win32::Win32SourceView::registerClass(instance);
    }

    void SetUp() override
    {
        m_form = std::make_unique<TMainForm>(GetModuleHandleW(nullptr));
        m_form->show(SW_SHOWNORMAL);
        SetForegroundWindow(m_form->handle());
        pump();
        m_input = FindWindowExW(m_form->handle(), nullptr, L"Edit", nullptr);
        m_button = FindWindowExW(m_form->handle(), nullptr, L"Button", nullptr);
        m_output = FindWindowExW(m_form->handle(), nullptr,
                                 durvanik::win32::Win32SourceView::kClassName, nullptr);
        ASSERT_TRUE(m_input && m_button && m_output);
    }

    void TearDown() override
    {
        FailingNew::from = 0;
        if (IsWindow(m_form->handle())) {
            DestroyWindow(m_form->handle());
        }
        pump();
        m_form.reset();
    }

    bool windowAlive() const
    {
        return IsWindow(m_form->handle()) && IsWindowVisible(m_form->handle());
    }

    // Runs the program's own loop until nothing is left to do.
    void pump()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message != WM_QUIT) {
                m_form->processMessage(message);
            }
        }
    }

    // Presses and releases a key with its modifiers held, as the keyboard would deliver it to
    // the control with the focus; the loop translates it into its characters.
    void press(const Key &key)
    {
        holdModifiers(key.modifiers);
        const bool alt = key.modifiers & Alt;
        const LPARAM scan = LPARAM(MapVirtualKeyW(key.virtualKey, MAPVK_VK_TO_VSC)) << 16;
        const LPARAM down = 1 | scan | (alt ? LPARAM(1) << 29 : 0);
        const LPARAM up = down | LPARAM(1) << 30 | LPARAM(1) << 31;
        PostMessageW(GetFocus(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.virtualKey, down);
        pump();
        PostMessageW(GetFocus(), alt ? WM_SYSKEYUP : WM_KEYUP, key.virtualKey, up);
        pump();

        holdModifiers(None);
    }

    // Sets the thread's keyboard state as if exactly these modifiers were held.
    static void holdModifiers(unsigned modifiers)
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        for (const auto &[modifier, keys] : {std::pair{Shift, std::pair{VK_SHIFT, VK_LSHIFT}},
                                             std::pair{Ctrl, std::pair{VK_CONTROL, VK_LCONTROL}},
                                             std::pair{Alt, std::pair{VK_MENU, VK_LMENU}}}) {
            const BYTE down = (modifiers & modifier) != 0 ? 0x80 : 0;
            state[keys.first] = down;
            state[keys.second] = down;
        }
        SetKeyboardState(state);
    }

    void typeInput(std::wstring_view text, DWORD caret)
    {
        SetWindowTextW(m_input, std::wstring(text).c_str());
        SendMessageW(m_input, EM_SETSEL, caret, caret);
    }

    HWND control(std::string_view name) const
    {
        return name == "InputMemo" ? m_input : name == "ConvertButton" ? m_button : m_output;
    }

    std::unique_ptr<TMainForm> m_form;
    HWND m_input = nullptr;
    HWND m_button = nullptr;
    HWND m_output = nullptr;
};

TEST_F(WindowTest, StartsWithBothBoxesEmptyAndTheFocusInTheInputBox)
{
    EXPECT_EQ(GetFocus(), m_input);
    EXPECT_EQ(windowText(m_input), L"");
    EXPECT_EQ(windowText(m_output), L"");
    EXPECT_EQ(windowText(m_form->handle()), L"Text to DuRvAnIk");
    EXPECT_EQ(windowText(m_button), L"&Convert Text to DuRvAnIk Source");
}

TEST_F(WindowTest, EveryKeyInEveryControlDoesWhatTheTableSays)
{
    for (const durvanik::testing::WindowKeyCase &c : durvanik::testing::kWindowKeyCases) {
        SCOPED_TRACE(std::string(c.key.name) + " in " + c.from);
        // Every case on a window of its own, as a freshly started program.
        if (!IsWindow(m_form->handle()) || windowText(m_output) != L"") {
            TearDown();
            SetUp();
        }
        typeInput(L"ab", 1);
        SetFocus(control(c.from));
        pump();
        ASSERT_EQ(GetFocus(), control(c.from));

        press(windowsKey(c.key));

        if (!windowAlive()) {
            ADD_FAILURE() << "the window closed";
            continue;
        }
        EXPECT_EQ(GetFocus(), control(c.focusAfter));
        EXPECT_EQ(windowText(m_output), c.converts ? expectedOutput("ab") : L"");
        // An edit box holds a line break as CR LF, and counts both.
        const std::string_view after = c.inputAfter;
        const auto caret =
            DWORD(c.caretAfter + std::count(after.begin(), after.begin() + c.caretAfter, '\n'));
        EXPECT_EQ(windowText(m_input), windowsText(after));
        EXPECT_EQ(selection(m_input), std::make_pair(caret, caret));
    }
}

TEST_F(WindowTest, TabbingBackIntoTheInputBoxKeepsItsSelection)
{
    typeInput(L"hello", 0);
    SendMessageW(m_input, EM_SETSEL, 1, 3);
    for (int i = 0; i < 3; ++i) {
        press(kTab);
    }
    ASSERT_EQ(GetFocus(), m_input);
    EXPECT_EQ(selection(m_input), std::make_pair(DWORD(1), DWORD(3)));
}

TEST_F(WindowTest, TheOutputBoxIsReadOnlyAndCopiesItsWholeTextWithAClosingLineBreak)
{
    typeInput(L"A\r\nB", 4);
    press(kAltC);
    const std::wstring expected = expectedOutput("A\r\nB");
    ASSERT_EQ(windowText(m_output), expected);
    ASSERT_EQ(expected.substr(expected.size() - 3), L"}\r\n");

    SetFocus(m_output);
    putOnClipboard(L"pasted");
    const Key edits[] = {{"x", 'X', None},
                         {"Ctrl+V", 'V', Ctrl},
                         {"Ctrl+X", 'X', Ctrl},
                         {"Delete", VK_DELETE, None},
                         {"Backspace", VK_BACK, None},
                         {"Shift+Insert", VK_INSERT, Shift}};
    for (const Key &key : edits) {
        SCOPED_TRACE(key.name);
        press(key);
        EXPECT_EQ(windowText(m_output), expected);
        EXPECT_EQ(GetFocus(), m_output);
    }

    press({"Ctrl+A", 'A', Ctrl});
    press({"Ctrl+C", 'C', Ctrl});
    EXPECT_EQ(clipboardText(), expected);
    EXPECT_EQ(windowText(m_output), expected);
    EXPECT_EQ(windowText(m_input), L"A\r\nB");
}

TEST_F(WindowTest, ADoubleClickInTheOutputSelectsAWordAndATripleClickTheLine)
{
    typeInput(L"AB", 2);
    press(kAltC);
    // On the first character of the first line, "{", as the mouse sends it: a press, then the
    // system's double-click message for the second, then a third press.
    const LPARAM at = MAKELPARAM(5, 5); // the text starts 4 pixels in
    const auto click = [&](UINT message) {
        SendMessageW(m_output, message, MK_LBUTTON, at);
        SendMessageW(m_output, WM_LBUTTONUP, 0, at);
    };
    click(WM_LBUTTONDOWN);
    click(WM_LBUTTONDBLCLK);
    press({"Ctrl+C", 'C', Ctrl});
    EXPECT_EQ(clipboardText(), L"{");
    click(WM_LBUTTONDOWN);
    press({"Ctrl+C", 'C', Ctrl});
    EXPECT_EQ(clipboardText(), L"{\r\n");
}

TEST_F(WindowTest, APasteOfNothingChangesNothing)
{
    typeInput(L"my text", 0);
    press(kAltC);
    const std::wstring expected = expectedOutput("my text");
    const UINT privateFormat = RegisterClipboardFormatW(L"Text to DuRvAnIk test data");
    for (const bool nonText : {false, true}) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (nonText) {
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
            SetClipboardData(privateFormat, memory);
        }
        CloseClipboard();
        for (HWND box : {m_input, m_output}) {
            SCOPED_TRACE(std::string(nonText ? "a non-text format only" : "an empty clipboard") +
                         (box == m_input ? ", input box" : ", output box"));
            SetFocus(box);
            // With a selection: a paste that brings nothing must not delete it.
            if (box == m_input) {
                SendMessageW(m_input, EM_SETSEL, 0, -1);
            } else {
                press({"Ctrl+A", 'A', Ctrl});
            }
            press({"Ctrl+V", 'V', Ctrl});
            press({"Shift+Insert", VK_INSERT, Shift});
            SendMessageW(box, WM_PASTE, 0, 0);
            pump();
            ASSERT_TRUE(windowAlive());
            EXPECT_EQ(windowText(m_input), L"my text");
            EXPECT_EQ(windowText(m_output), expected);
        }
    }
    press(kAltC);
    EXPECT_EQ(windowText(m_output), expected);
}

// The message boxes shown while work runs: each one's text is noted, and it is closed with OK.
class MessageBoxes
{
public:
    MessageBoxes() { s_current = this; }
    ~MessageBoxes() { s_current = nullptr; }
    MessageBoxes(const MessageBoxes &) = delete;
    MessageBoxes &operator=(const MessageBoxes &) = delete;

    // Run while the first box is up, before it is closed.
    std::function<void()> whileUp;
    std::vector<std::wstring> texts;
    std::vector<std::wstring> captions;

    template <typename Work>
    void run(Work work)
    {
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &MessageBoxes::tick);
        work();
        KillTimer(nullptr, timer);
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        EnumThreadWindows(GetCurrentThreadId(), &MessageBoxes::found, 0);
    }
    static BOOL CALLBACK found(HWND window, LPARAM)
    {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        MessageBoxes *self = s_current;
        if (self == nullptr || std::wstring_view(name) != L"#32770" || !IsWindowVisible(window) ||
            GetPropW(window, L"noted") != nullptr) {
            return TRUE;
        }
        SetPropW(window, L"noted", window);
        wchar_t text[512] = {};
        GetDlgItemTextW(window, 0xFFFF, text, 512);
        self->texts.emplace_back(text);
        GetWindowTextW(window, text, 512);
        self->captions.emplace_back(text);
        if (self->texts.size() == 1 && self->whileUp) {
            self->whileUp();
        }
        RemovePropW(window, L"noted");
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    static inline MessageBoxes *s_current = nullptr;
};

TEST_F(WindowTest, AFailureWhileConvertingShowsOneBoxLeavesTheOutputEmptyAndTheWindowGoesOn)
{
    durvanik::form::takeReportReserve();
    // Text large enough that its codes need memory that is not there, in short lines.
    std::wstring text;
    for (int i = 0; i < 20'000; ++i) {
        text += L"xxxxxxxxx\r\n";
    }
    typeInput(text, 0);
    SetFocus(m_button);
    MessageBoxes boxes;
    // A second failure while the box is up is dropped: that box is still there to be closed.
    boxes.whileUp = [this] { SendMessageW(m_button, BM_CLICK, 0, 0); };
    FailingNew::from = 64 * 1024;
    boxes.run([this] { press(kSpace); });
    FailingNew::from = 0;

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"There is not enough memory to complete this command.");
    EXPECT_EQ(boxes.captions[0], L"Text to DuRvAnIk");
    EXPECT_EQ(windowText(m_output), L"");
    ASSERT_TRUE(windowAlive());
    EXPECT_EQ(windowText(m_input), text);

    // With memory back, the same press converts.
    press(kSpace);
    EXPECT_EQ(windowText(m_output), expectedOutput(std::string(text.begin(), text.end())));
}

// An edit the input box cannot take for want of memory, or at its limit, is told as a paste
// refused for memory is; the box keeps its text and the window goes on. (Sent as the box
// sends them: nothing else makes a test's edit box run out.)
TEST_F(WindowTest, AnEditTheInputBoxCannotTakeShowsTheMemoryBox)
{
    typeInput(L"AB", 0);
    const int id = GetDlgCtrlID(m_input);
    for (const WORD notification : {WORD(EN_ERRSPACE), WORD(EN_MAXTEXT)}) {
        MessageBoxes boxes;
        boxes.run([&] {
            SendMessageW(m_form->handle(), WM_COMMAND, MAKEWPARAM(id, notification),
                         LPARAM(m_input));
        });
        ASSERT_EQ(boxes.texts.size(), 1u) << notification;
        EXPECT_EQ(boxes.texts[0], L"There is not enough memory to complete this command.");
        EXPECT_EQ(boxes.captions[0], L"Text to DuRvAnIk");
        ASSERT_TRUE(windowAlive());
        EXPECT_EQ(windowText(m_input), L"AB");
    }
    SetFocus(m_button);
    press(kSpace);
    EXPECT_EQ(windowText(m_output), expectedOutput("AB"));
}

// While it lives, the system refuses to create any window of one class on this thread, as it
// does when it runs out of window handles or memory, and every edit box created gets a
// subclass of the test's first, below any the program adds: what the program passes down its
// edit box's chain of procedures is seen there.
class CreationHook
{
public:
    explicit CreationHook(std::wstring refusedClass)
    {
        s_refused = std::move(refusedClass);
        s_editObjectIds.clear();
        m_hook = SetWindowsHookExW(WH_CBT, &CreationHook::hook, nullptr, GetCurrentThreadId());
    }
    ~CreationHook() { UnhookWindowsHookEx(m_hook); }
    CreationHook(const CreationHook &) = delete;
    CreationHook &operator=(const CreationHook &) = delete;

    // The object ids of the WM_GETOBJECT messages that reached the bottom of an edit box's
    // chain.
    static inline std::vector<LONG> s_editObjectIds;

private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_CREATEWND) {
            const auto window = reinterpret_cast<HWND>(wParam);
            wchar_t name[64] = {};
            GetClassNameW(window, name, int(std::size(name)));
            if (_wcsicmp(name, s_refused.c_str()) == 0) {
                return 1;
            }
            if (_wcsicmp(name, L"Edit") == 0) {
                SetWindowSubclass(window, &CreationHook::bottomOfEdit, 99, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK bottomOfEdit(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR)
    {
        if (message == WM_GETOBJECT) {
            s_editObjectIds.push_back(LONG(lParam));
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    static inline std::wstring s_refused;
    HHOOK m_hook = nullptr;
};

TEST_F(WindowTest, AWindowThatCannotBeBuiltDoesNotAppearAndItsCreatorLearnsWhy)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const std::wstring_view refused :
         {L"Edit", L"Button", durvanik::win32::Win32SourceView::kClassName}) {
        SCOPED_TRACE(std::string(refused.begin(), refused.end()));
        CreationHook hook{std::wstring(refused)};
        MessageBoxes boxes;
        std::string failure;
        boxes.run([&] {
            try {
                TMainForm form(instance);
            } catch (const std::exception &e) {
                failure = e.what();
            }
        });
        EXPECT_EQ(failure, "A control could not be created");
        // The program's entry reports it, once, and ends: no box comes from inside.
        EXPECT_TRUE(boxes.texts.empty());
        MSG quit{};
        EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        std::size_t forms = 0;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM count) {
                wchar_t name[64] = {};
                GetClassNameW(window, name, int(std::size(name)));
                *reinterpret_cast<std::size_t *>(count) +=
                    std::wstring_view(name) == TMainForm::kClassName;
                return TRUE;
            },
            LPARAM(&forms));
        EXPECT_EQ(forms, 1U) << "only the fixture's own window";
    }
    // A class that cannot be registered stops the program before any window.
    EXPECT_THROW(TMainForm::registerClass(instance), std::runtime_error);
    EXPECT_THROW(durvanik::win32::Win32SourceView::registerClass(instance), std::runtime_error);
}

TEST_F(WindowTest, ObjectsOtherThanTheInputBoxsClientAreAnsweredDownItsChain)
{
    TearDown();
    CreationHook hook(L"");
    SetUp();
    for (const LONG id : {LONG(OBJID_VSCROLL), LONG(OBJID_CARET), LONG(OBJID_CLIENT)}) {
        SendMessageW(m_input, WM_GETOBJECT, 0, id);
    }
    EXPECT_EQ(CreationHook::s_editObjectIds,
              (std::vector<LONG>{LONG(OBJID_VSCROLL), LONG(OBJID_CARET)}));
}

// While it lives, one function that this executable imports from the system is replaced by a
// stand-in: the window is linked into the test, so its calls go through the same import slot.
class ImportPatch
{
public:
    ImportPatch(const char *function, const void *standIn)
    {
        auto *const base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY &imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto *library =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
             library->Name != 0; ++library) {
            const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(
                base + (library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk
                                                         : library->FirstThunk));
            auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                    continue;
                }
                const auto *byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                if (std::string_view(reinterpret_cast<const char *>(byName->Name)) == function) {
                    m_slot = &slots->u1.Function;
                    m_original = *m_slot;
                    write(reinterpret_cast<ULONG_PTR>(standIn));
                    return;
                }
            }
        }
    }
    ~ImportPatch()
    {
        if (m_slot != nullptr) {
            write(m_original);
        }
    }
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;

    bool found() const { return m_slot != nullptr; }

private:
    void write(ULONG_PTR value)
    {
        DWORD old = 0;
        VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &old);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof *m_slot, old, &old);
    }

    ULONG_PTR *m_slot = nullptr;
    ULONG_PTR m_original = 0;
};

HGLOBAL WINAPI globalAllocFailing(UINT, SIZE_T)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

LPVOID WINAPI globalLockFailing(HGLOBAL)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// The copied output is rendered only when a program asks for it, while that program waits:
// where the memory for it cannot be had or locked, that program gets nothing, and no box
// comes up in its way; the copy is rendered when asked again.
TEST_F(WindowTest, CopiedOutputThatCannotBeRenderedGivesNothingAndNoBox)
{
    typeInput(L"AB", 2);
    press(kAltC);
    SetFocus(m_output);
    press({"Ctrl+A", 'A', Ctrl});
    const std::pair<const char *, const void *> faults[] = {
        {"GlobalAlloc", reinterpret_cast<const void *>(&globalAllocFailing)},
        {"GlobalLock", reinterpret_cast<const void *>(&globalLockFailing)}};
    for (const auto &[function, standIn] : faults) {
        SCOPED_TRACE(function);
        press({"Ctrl+C", 'C', Ctrl});
        MessageBoxes boxes;
        HANDLE data = nullptr;
        boxes.run([&] {
            const ImportPatch patch(function, standIn);
            ASSERT_TRUE(patch.found());
            ASSERT_TRUE(OpenClipboard(nullptr));
            data = GetClipboardData(CF_UNICODETEXT);
            CloseClipboard();
        });
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(data, nullptr);
        ASSERT_TRUE(windowAlive());
    }
    press({"Ctrl+C", 'C', Ctrl});
    EXPECT_EQ(clipboardText(), expectedOutput("AB"));
}

// When the window goes, the text it only promised is put on the clipboard for good.
TEST_F(WindowTest, CopiedOutputOutlivesTheWindow)
{
    typeInput(L"AB", 2);
    press(kAltC);
    SetFocus(m_output);
    press({"Ctrl+A", 'A', Ctrl});
    press({"Ctrl+C", 'C', Ctrl});
    SendMessageW(m_form->handle(), WM_CLOSE, 0, 0);
    pump();
    ASSERT_FALSE(IsWindow(m_form->handle()));
    EXPECT_EQ(clipboardText(), expectedOutput("AB"));
}

TEST_F(WindowTest, ADensityChangeScalesFontAndEverySizeByTheRule)
{
    for (const int dpi : {120, 144, 96}) {
        SCOPED_TRACE(dpi);
        RECT suggested{};
        GetWindowRect(m_form->handle(), &suggested);
        SendMessageW(m_form->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));

        const auto font = reinterpret_cast<HFONT>(SendMessageW(m_input, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW described{};
        GetObjectW(font, sizeof described, &described);
        EXPECT_EQ(described.lfHeight, -rules::fontHeightAt(dpi));

        HDC dc = GetDC(m_form->handle());
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE zero{};
        GetTextExtentPoint32W(dc, L"0", 1, &zero);
        SelectObject(dc, old);
        ReleaseDC(m_form->handle(), dc);

        const auto figures = durvanik::testing::formFiguresFor(int(zero.cy));
        ASSERT_TRUE(figures) << "no figures written out for a \"0\" " << zero.cy << " high";
        for (std::size_t i = 0; i < rules::kControls.size(); ++i) {
            SCOPED_TRACE(std::string(rules::kControls[i].name));
            HWND child = control(rules::kControls[i].name);
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), font);
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, m_form->handle(), reinterpret_cast<POINT *>(&r), 2);
            const durvanik::testing::Box &box = figures->controls[i];
            EXPECT_EQ((rules::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                      (rules::Rect{box.x, box.y, box.width, box.height}));
        }
        RECT client{};
        GetClientRect(m_form->handle(), &client);
        EXPECT_EQ((rules::Size{client.right, client.bottom}),
                  (rules::Size{figures->clientWidth, figures->clientHeight}));
    }
}

// What a screen reader reads of a control, through the same call it makes.
struct Accessible
{
    explicit Accessible(HWND window)
    {
        AccessibleObjectFromWindow(window, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void **>(&object));
    }
    ~Accessible()
    {
        if (object != nullptr) {
            object->Release();
        }
    }
    Accessible(const Accessible &) = delete;
    Accessible &operator=(const Accessible &) = delete;

    static std::wstring take(BSTR text)
    {
        std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
        SysFreeString(text);
        return out;
    }
    long role() const
    {
        VARIANT value{};
        object->get_accRole(self(), &value);
        return value.vt == VT_I4 ? value.lVal : -1;
    }
    long state() const
    {
        VARIANT value{};
        object->get_accState(self(), &value);
        return value.vt == VT_I4 ? value.lVal : 0;
    }
    std::wstring name() const
    {
        BSTR text = nullptr;
        object->get_accName(self(), &text);
        return take(text);
    }
    std::wstring value() const
    {
        BSTR text = nullptr;
        object->get_accValue(self(), &text);
        return take(text);
    }
    static VARIANT self()
    {
        VARIANT child{};
        child.vt = VT_I4;
        child.lVal = CHILDID_SELF;
        return child;
    }

    IAccessible *object = nullptr;
};

TEST_F(WindowTest, AScreenReaderReadsEveryControl)
{
    typeInput(L"AB", 2);
    press(kAltC);

    const Accessible input(m_input);
    ASSERT_NE(input.object, nullptr);
    EXPECT_EQ(input.name(), L"Input text");
    EXPECT_TRUE(input.state() & STATE_SYSTEM_FOCUSABLE);
    EXPECT_TRUE(input.state() & STATE_SYSTEM_FOCUSED);
    EXPECT_FALSE(input.state() & STATE_SYSTEM_READONLY);

    const Accessible button(m_button);
    ASSERT_NE(button.object, nullptr);
    EXPECT_EQ(button.name(), L"Convert Text to DuRvAnIk Source");
    EXPECT_EQ(input.role(), ROLE_SYSTEM_TEXT);
    EXPECT_TRUE(button.state() & STATE_SYSTEM_FOCUSABLE);

    const Accessible output(m_output);
    ASSERT_NE(output.object, nullptr);
    EXPECT_EQ(output.role(), ROLE_SYSTEM_TEXT);
    EXPECT_EQ(output.name(), L"Generated source");
    const long state = output.state();
    EXPECT_TRUE(state & STATE_SYSTEM_READONLY);
    EXPECT_TRUE(state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(state & STATE_SYSTEM_FOCUSED);
    EXPECT_EQ(output.value(), expectedOutput("AB"));

    SetFocus(m_output);
    EXPECT_TRUE(output.state() & STATE_SYSTEM_FOCUSED);
    EXPECT_EQ(output.object->put_accValue(Accessible::self(), nullptr), E_ACCESSDENIED);
}

} // namespace
