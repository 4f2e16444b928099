/*
 * Runs the caller's work on a std::thread while the GUI thread runs a local QEventLoop. The two
 * threads share only four atomics: the worker writes done and total through the WorkerProgress
 * callback and sets finished at the end, and the dialog sets cancelled. A 50 ms timer copies the
 * counts into the dialog and quits the loop once it sees finished.
 */
#include "workerprogress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "slicedtask.h"

namespace {

// Swallows the user's input everywhere but in the progress dialog, and every window's close.
class InputBlocker final : public QObject {
public:
    explicit InputBlocker(const QWidget& dialog) : m_dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::Drop:
            case QEvent::Close: {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Returning true swallows the event. Only the dialog and its children get these
                // events; any watched object that is not a widget loses them too.
                return !(widget && (widget == &m_dialog || m_dialog.isAncestorOf(widget)));
            }
            default:
                return false;
        }
    }

private:
    const QWidget& m_dialog;
};

}  // namespace

void RunOffGuiThread(QWidget* owner, const QString& label,
                     const std::function<void(const WorkerProgress&)>& work) {
    std::atomic<size_t> done{0};
    std::atomic<size_t> total{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // With a range of 0 to 0 the dialog shows a busy bar until the worker first reports a total.
    QProgressDialog dialog(label, "Cancel", 0, 0, owner);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(SlicedTask::kProgressAfterMs);
    // Without these, reaching the maximum would hide or reset the dialog while the worker may
    // still be running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    InputBlocker blocker(dialog);
    // Installed before the thread starts, so input is blocked from the first moment and not only
    // once the dialog appears.
    qApp->installEventFilter(&blocker);

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        const size_t of = total;
        if (of == 0) return;
        // The dialog takes int, so a total above INT_MAX is clamped, and done is clamped to it as
        // well.
        const int max = static_cast<int>(std::min<size_t>(of, INT_MAX));
        if (dialog.maximum() != max) dialog.setMaximum(max);
        dialog.setValue(static_cast<int>(std::min<size_t>(done, static_cast<size_t>(max))));
    });
    std::thread worker([&] {
        work([&](size_t d, size_t t) {
            done = d;
            total = t;
            return !cancelled.load();
        });
        finished = true;
    });
    poll.start();
    loop.exec();
    // The lambdas refer to locals of this function, so the thread must end before they go out of
    // scope. finished is set only after work returns, so the join is short.
    worker.join();
    qApp->removeEventFilter(&blocker);
}
