/*
 * Runs long work on the GUI thread in short slices. Start stores a step, an optional progress
 * function and a done callback, then runs the first slice at once. Each slice calls the step with
 * a kSliceMs deadline; until the step returns true, a single-shot zero-interval timer queues the
 * next slice. Once kProgressAfterMs have passed since Start, a window-modal progress dialog
 * appears, and pressing its Cancel stops the task and emits Cancelled. A set m_step is what marks
 * the task live, and both Cancel and Finish clear it.
 */
#include "kit/slicedtask.h"

#include <QDeadlineTimer>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>

SlicedTask::SlicedTask(QWidget* owner) : QObject(owner), m_owner(owner) {
    // Single-shot with interval 0: each slice is queued after pending events, so the interface
    // keeps responding between slices.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SlicedTask::RunSlice);
}

SlicedTask::~SlicedTask() { Cancel(); }

void SlicedTask::Start(const QString& label, Step step, std::function<double()> progress,
                       std::function<void()> done) {
    // A task still running is dropped without calling its done callback.
    Cancel();
    m_label = label;
    m_step = std::move(step);
    m_progressOf = std::move(progress);
    m_done = std::move(done);
    m_longestSlice = 0;
    m_elapsed.start();
    // The first slice runs inside Start, before it returns.
    RunSlice();
}

void SlicedTask::Cancel() {
    m_timer.stop();
    // A cleared m_step is what every later RunSlice and the checks inside it test to stop.
    m_step = nullptr;
    m_done = nullptr;
    if (m_progress) {
        m_progress->hide();
        // deleteLater, because Cancel can be reached from the dialog's own canceled signal.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

void SlicedTask::RunSlice() {
    // A timer tick arriving after Cancel or Finish does nothing.
    if (!m_step) return;
    QElapsedTimer slice;
    slice.start();
    // Keep the step alive while it runs: its own done callback may start a new task.
    const Step step = m_step;
    const bool over = step(QDeadlineTimer(kSliceMs));
    m_longestSlice = std::max(m_longestSlice, slice.elapsed());
    if (!m_step) return;  // cancelled from inside the step
    if (over) {
        Finish();
        return;
    }
    // The dialog appears only after kProgressAfterMs of total time since Start, so short tasks
    // finish without one.
    if (!m_progress && m_elapsed.elapsed() >= kProgressAfterMs) {
        // Range 0 to 1000; with auto-close and auto-reset off, reaching the maximum neither hides
        // nor resets it, and Finish removes it.
        m_progress = new QProgressDialog(m_label, tr("Cancel"), 0, 1000, m_owner->window());
        m_progress->setObjectName(QStringLiteral("SearchProgress"));
        m_progress->setWindowTitle(m_owner->window()->windowTitle());
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(m_progress, &QProgressDialog::canceled, this, &SlicedTask::OnProgressCancelled);
        m_progress->show();
    }
    if (m_progress && m_progressOf) {
        // A modal progress dialog runs the event loop here; Cancel may come through it.
        m_progress->setValue(static_cast<int>(std::clamp(m_progressOf(), 0.0, 1.0) * 1000));
    }
    // m_step is checked again because setValue may have run Cancel.
    if (m_step) m_timer.start();
}

void SlicedTask::OnProgressCancelled() {
    // A cancel arriving after the task finished or was cancelled is ignored.
    if (!Running()) return;
    Cancel();
    emit Cancelled();
}

void SlicedTask::Finish() {
    // done is moved out and the state cleared before it runs, so a Start called from done is not
    // wiped out afterwards.
    std::function<void()> done = std::move(m_done);
    m_step = nullptr;
    m_done = nullptr;
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (done) done();
}
