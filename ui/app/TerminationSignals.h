// Ends the Qt event loop on SIGTERM and SIGINT (a desktop session ending, Ctrl+C in a terminal),
// so that the program's normal shut-down runs: the reader detaches, the layout is saved and the
// named kernel objects are released instead of being left behind by a killed process.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; at most one object at a time. The previous handlers come back when
    // the object is destroyed.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool Installed() const { return m_notifier != nullptr; }

signals:
    // Emitted on the object's thread, from the event loop, for each signal that arrived.
    void Received(int signal);

private:
    void Drain();
    QSocketNotifier* m_notifier = nullptr;
};
