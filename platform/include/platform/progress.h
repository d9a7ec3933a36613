#pragma once
// How long operations report progress to whoever shows it (the main frame's progress bar).
// Begin(steps) starts a range, Step() advances by one, PostEnd() asks for a reset that takes effect
// only once the operation has returned to the event loop.
namespace qv {

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void Begin(long steps) = 0;
    virtual void Step() = 0;
    virtual void PostEnd() = 0;
};

}  // namespace qv
