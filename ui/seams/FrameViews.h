// Where the frame gets the windows it hosts: the four main views, the backstage Help page and
// the docking panes' windows; and what it asks of the desktop. The views are built elsewhere; until
// one is plugged in here, the frame shows a labelled placeholder in its place.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class CPaneBase;

struct FrameViews {
    using Factory = std::function<QWidget*(QWidget* parent)>;
    Factory stream;     // the flat grid, id 1000
    Factory structure;  // the URL tree grid, id 1001
    Factory reports;    // the report view
    Factory diagrams;   // the Diagrams window
    Factory helpPage;   // the backstage Help page
    // Runs with the capture's first and last times when the Reports tab becomes the current one,
    // and again when the capture is cleared while it is.
    std::function<void(int64_t firstTime, int64_t lastTime)> showReport;
    // The object behind a docking pane, by pane id, made when the pane first needs its window
    // (the frame then calls its Create); nullptr for a placeholder. Unset: the program's pane
    // catalogue.
    std::function<CPaneBase*(int paneId)> pane;
    // Whether the desktop has a notification area; QSystemTrayIcon's own answer when unset.
    std::function<bool()> trayAvailable;
};
