/*
 * CommandMap keeps handler and updater pairs for ranges of command ids, and CommandRouter asks its
 * targets in order until one of them claims an id.
 */
#include "ui/command_router.h"

namespace qv {

// Ranges are keyed by their first id, so registering the same first id again replaces the earlier
// entry.
void CommandMap::On(int first, int last, Handler handler, Updater updater) {
    m_entries[first] = Entry{last, std::move(handler), std::move(updater)};
}

// upper_bound finds the first range that starts after id, so the one before it is the only
// candidate: with 100..105 registered, 103 finds that range and 150 finds nothing.
const CommandMap::Entry* CommandMap::Find(int id) const {
    auto it = m_entries.upper_bound(id);
    if (it == m_entries.begin()) return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}

bool CommandMap::OnCommand(int id) {
    const Entry* e = Find(id);
    if (!e || !e->handler) return false;
    e->handler(id);
    return true;
}

bool CommandMap::OnUpdateCommand(CmdUI& ui) {
    const Entry* e = Find(ui.id);
    if (!e) return false;
    // Enabled by default exactly when a handler exists, and unchecked; the updater may change
    // both.
    ui.enabled = e->handler != nullptr;
    ui.checked = false;
    if (e->updater) e->updater(ui);
    return true;
}

// Only the first target whose map covers the id is asked to run it; null targets are skipped, and
// false means the id was unclaimed, disabled or had no handler.
bool CommandRouter::Execute(int id) {
    // A disabled command does nothing, even when it comes from a key or a posted message.
    for (ICommandTarget* t : m_targets) {
        if (!t) continue;
        CmdUI ui;
        ui.id = id;
        if (!t->OnUpdateCommand(ui)) continue;
        const bool ran = ui.enabled && t->OnCommand(id);
        // Runs after any claimed command, even a disabled one that did nothing.
        if (afterCommand) afterCommand();
        return ran;
    }
    return false;
}

// Uses the same claim order as Execute; when no target claims the id, the result is a default
// CmdUI carrying only the id.
CmdUI CommandRouter::Query(int id) const {
    for (ICommandTarget* t : m_targets) {
        if (!t) continue;
        CmdUI ui;
        ui.id = id;
        if (t->OnUpdateCommand(ui)) return ui;
    }
    CmdUI none;
    none.id = id;
    return none;
}

}  // namespace qv
