// Where the main frame gets the object behind a docking pane: one entry per pane id, made the
// first time the docking manager needs the pane's window. To add a pane, add its id to the switch
// in PaneCatalog.cpp (see PaneBase.h for how a pane is made), or register its factory at start-up
// as the rule panes do (RulePanes.cpp).
#pragma once

#include <cstdint>
#include <functional>

class AppSettings;
class CPaneBase;
class CaptureStore;

struct PaneContext {
    AppSettings& settings;  // the settings document the rule panes edit and send
    CaptureStore* store =
        nullptr;  // the frame's items, for panes that read more than the selection
    std::function<void()> statusChanged;  // refreshes the status bar soon (after a rule change)
    // Focuses the current grid on the transaction with this id (a double click in a chart pane).
    std::function<void(uint32_t id)> selectItem;
};

using PaneFactory = std::function<CPaneBase*(const PaneContext& context)>;
// Makes the pane id's objects with the factory from now on (an empty factory forgets the id).
void RegisterPaneFactory(int paneId, PaneFactory factory);

// A new pane object for the id, not yet created (the frame calls CPaneBase::Create); nullptr for
// an id that has no pane in this build, which the frame shows as a placeholder.
CPaneBase* CreatePaneObject(int paneId, const PaneContext& context);
