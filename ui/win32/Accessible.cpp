/*
 * Answers WM_GETOBJECT for a control by wrapping the system's standard accessible object in one
 * that changes a few of its answers. accessibleObject creates the standard object, hands it to the
 * wrapper together with the facts, and turns the wrapper into the LRESULT that the message
 * returns. From then on the references held by clients decide how long the wrapper lives, and its
 * destructor gives the standard object back. Name, role, state and value draw on the facts where
 * these apply to the control itself; the remaining queries are forwarded unchanged.
 */
#include "Accessible.h"

#include <oleacc.h>

#include <algorithm>
#include <new>

namespace durvanik::win32 {
namespace {

// The interface ids are taken from the headers' __uuidof: an IID_ symbol from an import library
// can be a stub whose bytes are no id at all, and every query with it fails without a word.
class ControlAccessible final : public IAccessible
{
public:
    // Takes over the caller's reference to standard without an AddRef; the Release in the
    // destructor is its counterpart.
    ControlAccessible(HWND window, IAccessible *standard, const AccessibleFacts &facts)
        : m_window(window), m_standard(standard), m_facts(facts)
    {}
    ~ControlAccessible() { m_standard->Release(); }
    ControlAccessible(const ControlAccessible &) = delete;
    ControlAccessible &operator=(const ControlAccessible &) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        // IAccessible derives from IDispatch, and that from IUnknown, so one pointer serves all
        // three ids, and a query for IUnknown gives the same identity each time, as COM requires.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
            IsEqualIID(iid, __uuidof(IAccessible))) {
            *object = static_cast<IAccessible *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decrement's own result is kept because m_refs must not be read again: the object may
        // be gone after delete this, or after another thread's last Release.
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) {
            delete this;
        }
        return ULONG(refs);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        return m_standard->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override
    {
        return m_standard->GetTypeInfo(index, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                                            DISPID *ids) override
    {
        return m_standard->GetIDsOfNames(iid, names, count, lcid, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags,
                                     DISPPARAMS *params, VARIANT *result, EXCEPINFO *info,
                                     UINT *argError) override
    {
        return m_standard->Invoke(id, iid, lcid, flags, params, result, info, argError);
    }

    // IAccessible: the name, and what makes the output box a read-only text
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        if (!isSelf(child) || m_facts.name.empty()) {
            return m_standard->get_accName(child, name);
        }
        *name = SysAllocStringLen(nullptr, UINT(m_facts.name.size()));
        if (*name == nullptr) {
            return E_OUTOFMEMORY;
        }
        // One unit per character is enough because the name is ASCII. SysAllocStringLen has
        // already set the terminating zero: a name of 5 characters fills units 0 to 4 and leaves
        // the zero at 5.
        std::copy(m_facts.name.begin(), m_facts.name.end(), *name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        if (!isSelf(child) || !readOnlyText()) {
            return m_standard->get_accRole(child, role);
        }
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        // The standard object answers first so that the state bits it finds are kept and the ones
        // below only added. A state of 0 becomes 0x100040, or 0x100044 with the focus. lVal holds
        // the bits only when vt is VT_I4, hence that check.
        const HRESULT hr = m_standard->get_accState(child, state);
        if (SUCCEEDED(hr) && isSelf(child) && readOnlyText() && state->vt == VT_I4) {
            state->lVal |= STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
            if (GetFocus() == m_window) {
                state->lVal |= STATE_SYSTEM_FOCUSED;
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        if (!isSelf(child) || !readOnlyText()) {
            return m_standard->get_accValue(child, value);
        }
        *value = m_facts.readOnlyValue(m_window);
        // S_FALSE tells the client that the call worked but there is no value; a string that is
        // returned is the client's to free.
        return *value != nullptr ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        // Refused for any child id, before the standard object can pass the text on to the window.
        if (readOnlyText()) {
            return E_ACCESSDENIED;
        }
        return m_standard->put_accValue(child, value);
    }

    // Everything else is the standard object's
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override
    {
        return m_standard->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override
    {
        return m_standard->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **dispatch) override
    {
        return m_standard->get_accChild(child, dispatch);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *text) override
    {
        return m_standard->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *text) override
    {
        return m_standard->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override
    {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *keys) override
    {
        return m_standard->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override
    {
        return m_standard->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override
    {
        return m_standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        return m_standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return m_standard->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height,
                                          VARIANT child) override
    {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override
    {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT *child) override
    {
        return m_standard->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return m_standard->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return m_standard->put_accName(child, name);
    }

private:
    // The type is checked before the value because lVal means nothing in a VARIANT of another
    // type; such a child goes to the standard object.
    static bool isSelf(const VARIANT &child)
    {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // The callback's presence is the one switch for role, state, value and the refusal to write.
    bool readOnlyText() const { return m_facts.readOnlyValue != nullptr; }

    // The first reference belongs to the creator, which must release it.
    LONG m_refs = 1;
    HWND m_window;
    IAccessible *m_standard;
    AccessibleFacts m_facts;
};

} // namespace

LRESULT accessibleObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleFacts &facts,
                         NextProcedure next)
{
    // Object ids are negative 32-bit numbers, and OBJID_CLIENT is -4. In a 64-bit LPARAM it may
    // come as 0x00000000FFFFFFFC or with the sign extended; cut to LONG, both compare equal.
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) {
        return next(window, WM_GETOBJECT, wParam, lParam);
    }
    IAccessible *standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void **>(&standard)))) {
        return 0;
    }
    auto *accessible = new (std::nothrow) ControlAccessible(window, standard, facts);
    if (accessible == nullptr) {
        // No wrapper exists to own the standard object, so it is released here.
        standard->Release();
        return 0;
    }
    // On success the system holds its own reference, so the Release below drops only the
    // creator's. On failure that Release is the last one and frees the wrapper and the standard
    // object, while the error code goes back as the result.
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, accessible);
    accessible->Release();
    return result;
}

} // namespace durvanik::win32
