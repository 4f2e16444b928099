// Progress of a long report job that runs to its end inside one call (an export, a print): the
// job calls Step between pieces of work, and Step lets the window repaint and the capture path
// run every few tens of milliseconds. User input waits until the progress window is up: from
// then on that window is application-modal, so no command can change or free what the job
// reads; its Cancel button ends the job. The window comes up only when the job takes more than
// a moment.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

class ReportProgress final {
public:
    // stillValid, when given, is asked at every step: false ends the job as a cancel does.
    ReportProgress(QWidget* owner, QString label, std::function<bool()> stillValid = {});
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

    // done out of total; false when the job is to stop.
    bool Step(double done, double total);
    bool Stopped() const { return m_stopped; }

    // Tests and benchmarks: how long a job runs before its window comes up.
    static void SetWindowDelay(int milliseconds);

private:
    QWidget* m_owner;
    QString m_label;
    std::function<bool()> m_stillValid;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    bool m_stopped = false;
    std::unique_ptr<QProgressDialog> m_dialog;
};
