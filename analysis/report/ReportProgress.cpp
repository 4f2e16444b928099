/*
 * Throttles a long job's progress calls. Step does nothing unless 30 ms have passed since the last
 * pump. Once the elapsed time reaches the window delay it creates the modal dialog, maps
 * done/total onto the dialog's 0..1000 range and pumps the event loop. It then latches m_stopped
 * when the dialog was cancelled or stillValid returns false.
 */
#include "ReportProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>

namespace {

// Shared by every ReportProgress and read on each Step, so SetWindowDelay also affects jobs
// already running.
int g_windowDelayMs = 400;
// Between two looks at the event loop the job runs this long undisturbed.
constexpr qint64 kPumpIntervalMs = 30;

}  // namespace

void ReportProgress::SetWindowDelay(int milliseconds) { g_windowDelayMs = milliseconds; }

ReportProgress::ReportProgress(QWidget* owner, QString label, std::function<bool()> stillValid)
    : m_owner(owner), m_label(std::move(label)), m_stillValid(std::move(stillValid)) {
    m_clock.start();
}

ReportProgress::~ReportProgress() = default;

bool ReportProgress::Step(double done, double total) {
    if (m_stopped) return false;
    const qint64 now = m_clock.elapsed();
    // m_lastPump starts at 0, so calls in the first 30 ms after construction return true without
    // pumping or checking for a cancel.
    if (now - m_lastPump < kPumpIntervalMs) return true;
    if (!m_dialog && now >= g_windowDelayMs) {
        m_dialog = std::make_unique<QProgressDialog>(m_label, QStringLiteral("Cancel"), 0, 1000,
                                                     m_owner ? m_owner->window() : nullptr);
        m_dialog->setObjectName(QStringLiteral("ReportProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Tracewell"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    if (m_dialog) {
        // Example: done 250 of total 1000 gives 0.25 and value 250; a zero or negative total shows
        // 0, and done past total is clamped to 1000.
        const double share = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
        m_dialog->setValue(static_cast<int>(share * 1000));
    }
    // Before the window is up, input stays queued: nothing may change under the job.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
    // Read after processEvents, so the time spent in the loop does not count toward the next 30 ms
    // interval.
    m_lastPump = m_clock.elapsed();
    // Once set, m_stopped makes every later Step return false at its first line, without the clock
    // or the event loop.
    if ((m_dialog && m_dialog->wasCanceled()) || (m_stillValid && !m_stillValid()))
        m_stopped = true;
    return !m_stopped;
}
