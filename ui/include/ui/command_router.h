#pragma once
// Command routing by id: a command goes to the active pane, then the document, then the main
// frame, then the application; the first target that knows the id handles it. The same chain
// answers the enable and check state of every menu item and toolbar button.
#include <functional>
#include <map>
#include <vector>

namespace qv {

struct CmdUI {
    int id = 0;
    bool enabled = false;
    bool checked = false;
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // True when this target handled the command.
    virtual bool OnCommand(int id) = 0;
    // True when this target knows the command; it then sets the state (enabled by default).
    virtual bool OnUpdateCommand(CmdUI& ui) = 0;
};

// A target built from handlers registered by id or id range.
class CommandMap : public ICommandTarget {
public:
    using Handler = std::function<void(int id)>;
    using Updater = std::function<void(CmdUI& ui)>;
    // Handler for first..last; without an updater the command is always enabled.
    void On(int first, int last, Handler handler, Updater updater = nullptr);
    void On(int id, Handler handler, Updater updater = nullptr) { On(id, id, std::move(handler), std::move(updater)); }

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CmdUI& ui) override;

private:
    struct Entry {
        int last;
        Handler handler;
        Updater updater;
    };
    const Entry* Find(int id) const;
    std::map<int, Entry> m_entries;  // keyed by the first id of the range
};

class CommandRouter {
public:
    enum Slot { kPane = 0, kDocument = 1, kFrame = 2, kApp = 3, kSlots = 4 };
    void SetTarget(Slot slot, ICommandTarget* target) { m_targets[slot] = target; }
    ICommandTarget* Target(Slot slot) const { return m_targets[slot]; }

    // Runs the command when a target knows it and enables it; false otherwise.
    bool Execute(int id);
    // The state to show; a command no target knows is disabled.
    CmdUI Query(int id) const;

    // Called after every routed command, so the states can be refreshed.
    std::function<void()> afterCommand;

private:
    ICommandTarget* m_targets[kSlots] = {};
};

}  // namespace qv
