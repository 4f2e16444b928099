// The frame's command table: every command of the ribbon, the backstage and the accelerator
// table with its caption, tooltip and shortcut, and the ribbon's tabs built from it.
#pragma once

#include <QString>
#include <vector>

#include "kit/ribbonbar.h"

struct FrameCommand {
    int id;
    const char* caption;
    const char* tooltip;
    const char* shortcut;  // "" for none
};

const std::vector<FrameCommand>& FrameCommandTable();
// Commands drawn at 32x32 (large ribbon buttons).
bool IsLargeCommand(int id);
std::vector<RibbonTab> FrameRibbonTabs();
// The icon-theme name of a command's image, of a docking pane's (by pane id) or of a main tab's
// (by view id); nullptr for those that show no image.
const char* CommandIconName(int id);
const char* PaneIconName(int paneId);
const char* MainTabIconName(int viewId);
// Every icon name the tables above use, for bundling and its test.
std::vector<const char*> FrameIconNames();

// The Reports tab's Sort By drop-down: sections of entries, each entry choosing one report sort
// code. The four size entries have no order of their own (code -1) and stay disabled.
struct SortByEntry {
    int id;
    int code;
};
struct SortBySection {
    const char* caption;  // "" for a plain separator
    std::vector<SortByEntry> entries;
};
const std::vector<SortBySection>& SortByMenu();
std::vector<int> SortByMenuIds();
