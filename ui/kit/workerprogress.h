// Work that needs no widget, run on a thread of its own while the window goes on: the event loop
// keeps running (paints, the capture path's timers), and a progress dialog with Cancel comes up,
// modal to the owner's window, once the work lasts a moment. Until the work has ended no input
// reaches the program's other windows, the moments before the dialog shows included, so that
// nothing the work reads is cleared or replaced underneath it; the callers also hold the capture
// path's records for that time, which leaves the items unchanged.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>

class QWidget;

// How far the work is, done of total; false once the user cancelled. Called on the worker.
using WorkerProgress = std::function<bool(size_t done, size_t total)>;

// Runs work on a worker thread and returns once it has ended.
void RunOffGuiThread(QWidget* owner, const QString& label,
                     const std::function<void(const WorkerProgress& progress)>& work);
