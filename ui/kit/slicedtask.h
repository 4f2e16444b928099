// A long task on the GUI thread, cut into slices so that the window stays responsive: each slice
// works until a short deadline, then the event loop runs (paints, input, the capture path's
// timers) before the next slice. When the task takes longer than a moment a progress dialog
// with a Cancel button comes up, modal to the owner's window, so that nothing the task reads is
// changed by the user underneath it (the capture path may still add rows and packets; the task
// looks its data up again in each slice).
//
// The task works on the GUI thread because the items it reads belong to that thread; a worker
// thread would race the capture path appending packets to the very bodies it searches.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <functional>

class QDeadlineTimer;
class QWidget;

class SlicedTask final : public QObject {
    Q_OBJECT
public:
    // Works until deadline; true when the task is over.
    using Step = std::function<bool(const QDeadlineTimer& deadline)>;
    static constexpr int kSliceMs = 20;
    static constexpr int kProgressAfterMs = 400;

    explicit SlicedTask(QWidget* owner);
    ~SlicedTask() override;
    SlicedTask(const SlicedTask&) = delete;
    SlicedTask& operator=(const SlicedTask&) = delete;

    // Runs the first slice at once; done runs when step reports the end (not after Cancel).
    // progress gives 0..1 for the dialog. A task that is still running is cancelled first.
    void Start(const QString& label, Step step, std::function<double()> progress,
               std::function<void()> done);
    // Stops without calling done.
    void Cancel();
    bool Running() const { return static_cast<bool>(m_step); }
    QProgressDialog* Progress() const { return m_progress; }
    // The longest slice since Start, in milliseconds: the longest the window waited on it.
    qint64 LongestSliceMs() const { return m_longestSlice; }

signals:
    // The user pressed Cancel in the progress dialog.
    void Cancelled();

private:
    void RunSlice();
    void Finish();
    void OnProgressCancelled();

    QWidget* m_owner;
    QTimer m_timer;
    QString m_label;
    Step m_step;
    std::function<double()> m_progressOf;
    std::function<void()> m_done;
    QElapsedTimer m_elapsed;
    QPointer<QProgressDialog> m_progress;
    qint64 m_longestSlice = 0;
};
