#pragma once
// The busy cursor shown while an operation runs; nests.
namespace qv {

class IWaitCursor {
public:
    virtual ~IWaitCursor() = default;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// Shows the wait cursor for one scope; a null cursor is allowed.
class WaitCursorScope {
public:
    explicit WaitCursorScope(IWaitCursor* cursor) : m_pCursor(cursor) {
        if (m_pCursor) m_pCursor->BeginWait();
    }
    ~WaitCursorScope() {
        if (m_pCursor) m_pCursor->EndWait();
    }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    IWaitCursor* m_pCursor;
};

}  // namespace qv
