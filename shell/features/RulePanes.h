// The rule panes of the main window, made known to the pane catalogue by their pane ids.
#pragma once

// Registers every rule pane and the Regex Tester their editors open; the program calls it once
// before its main window is made.
void RegisterRulePanes();
