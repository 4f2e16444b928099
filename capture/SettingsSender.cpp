#include "SettingsSender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "PayloadBuffer.h"
#include "QVNSharedMem.h"
#include "SettingsBase.h"

namespace {

// How often a settings document that no engine took is offered again: an engine that starts
// after the program has its rules within this long, with nobody doing anything.
constexpr auto kRetryInterval = std::chrono::milliseconds(500);
// How long the end of the process waits for the queue. A write that finds no reader returns at
// once; one the engine does not answer costs the writer's time-outs, which this bounds.
constexpr DWORD kShutDownMs = 2000;

std::atomic<SettingsRecordWriter> g_writer{nullptr};

bool WriteRecord(int kind, const std::string& xml) {
    try {
        PayloadBuffer payload;
        payload.WriteString(xml);
        if (payload.Overrun()) return false;  // a document beyond the int32 range cannot be framed
        SettingsRecordWriter writer = g_writer.load();
        if (!writer) writer = WriteSettingsChannelRecord;
        return writer(kind, payload.Data, static_cast<DWORD>(payload.Length)) != FALSE;
    } catch (...) {
        return false;  // out of memory while framing: dropped like any document not taken
    }
}

struct Job {
    int Kind = 0;
    std::string Xml;
    // A caller waits for the outcome; without one the document is fire and forget.
    std::shared_ptr<std::promise<bool>> Answer;

    bool IsKeptSettings() const { return Kind == kSettingsDocumentRecord && !Answer; }
    void Tell(bool taken) const {
        if (Answer) Answer->set_value(taken);
    }
};

// The queue and its one thread. Never destroyed: the thread may still be writing while the
// process exits.
class Sender final {
public:
    void Push(Job job) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_closed || !StartLocked()) {
            lock.unlock();
            job.Tell(false);
            return;
        }
        // A fire-and-forget settings document still waiting is out of date now: the engine only
        // keeps the newest. Commands and documents someone waits for all stay.
        if (job.IsKeptSettings())
            std::erase_if(m_queue, [](const Job& queued) { return queued.IsKeptSettings(); });
        m_queue.push_back(std::move(job));
        m_wake.notify_one();
    }

    bool WaitIdle(DWORD timeoutMs) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_queue.empty() && !m_busy; });
    }

    // True when the queue was done within the bound.
    bool ShutDown(DWORD timeoutMs) {
        std::unique_lock<std::mutex> lock(m_lock);
        const bool done = m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return m_queue.empty() && !m_busy; });
        m_closed = true;
        std::deque<Job> abandoned;
        abandoned.swap(m_queue);
        m_untaken.reset();
        m_wake.notify_all();
        lock.unlock();
        for (const Job& job : abandoned) job.Tell(false);
        return done;
    }

    void SetFolder(std::string folder) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_folder = std::move(folder);
    }

private:
    // Called with m_lock held.
    bool StartLocked() {
        if (m_started) return true;
        try {
            std::thread([this] { Run(); }).detach();
            m_started = true;
        } catch (...) {
            // No thread: documents are dropped, like any document the engine does not take.
        }
        return m_started;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            if (m_closed) return;
            if (m_queue.empty()) {
                if (!m_untaken) {
                    m_wake.wait(lock);
                    continue;
                }
                if (m_wake.wait_for(lock, kRetryInterval) != std::cv_status::timeout) continue;
                if (m_closed || !m_queue.empty() || !m_untaken) continue;
                OfferUntaken(lock);
                continue;
            }
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            // A document that no engine took goes before anything sent after it, except a
            // settings document of the same kind that nobody waits for: that one replaces it.
            if (job.IsKeptSettings())
                m_untaken.reset();
            else if (m_untaken)
                OfferUntaken(lock);
            lock.unlock();
            const bool taken = WriteRecord(job.Kind, job.Xml);
            if (!taken && job.IsKeptSettings()) KeepUntaken(job.Xml);
            job.Tell(taken);
            lock.lock();
            if (job.Kind == kSettingsDocumentRecord && taken) m_untaken.reset();
            if (!taken && job.IsKeptSettings()) m_untaken = std::move(job.Xml);
            m_busy = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    // Writes the document no engine took to the settings file, so that the rules survive a
    // restart of either program. Off the caller's thread, and never with the lock held.
    void KeepUntaken(const std::string& xml) {
        std::string folder;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            folder = m_folder;
        }
        std::string error;
        if (!folder.empty() && !WriteSettingsFile(folder, xml, SettingsSharing{}, &error))
            ReportSettingsProblemOnce(error);
    }

    // Called with the lock held; releases it for the write.
    void OfferUntaken(std::unique_lock<std::mutex>& lock) {
        std::string xml = *m_untaken;
        const bool wasBusy = m_busy;
        m_busy = true;
        lock.unlock();
        const bool taken = WriteRecord(kSettingsDocumentRecord, xml);
        lock.lock();
        // Only this thread replaces the kept document, so it is still the one just offered.
        if (taken) m_untaken.reset();
        m_busy = wasBusy;
        if (!m_busy && m_queue.empty()) m_idle.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    // The newest settings document no engine took, and the folder whose settings.xml keeps it.
    std::optional<std::string> m_untaken;
    std::string m_folder;
    bool m_busy = false;  // a document is being written
    bool m_started = false;
    bool m_closed = false;
};

Sender& TheSender() {
    static Sender* sender = new Sender();
    return *sender;
}

}  // namespace

SettingsRecordWriter SetSettingsRecordWriter(SettingsRecordWriter writer) {
    return g_writer.exchange(writer);
}

void SendSettingsText(int kind, std::string xml) {
    try {
        TheSender().Push(Job{kind, std::move(xml), nullptr});
    } catch (...) {
        // Out of memory: the document is dropped.
    }
}

bool SendSettingsTextAndWait(int kind, std::string xml) {
    try {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> taken = answer->get_future();
        TheSender().Push(Job{kind, std::move(xml), answer});
        return taken.get();
    } catch (...) {
        return false;
    }
}

void SetSettingsFolderForUntakenDocuments(std::string folder) {
    TheSender().SetFolder(std::move(folder));
}

bool WaitForSettingsSender(DWORD timeoutMs) { return TheSender().WaitIdle(timeoutMs); }

void CloseSettingsChannel() {
    // A write still going on when the bound ran out keeps the channel: the process is ending,
    // and its handles go with it.
    if (TheSender().ShutDown(kShutDownMs))
        if (QVNSharedMemWriter* writer = GetSettingsWriter()) writer->Close();
}

void SettingsBase::SendDocument(int kind) const { SendSettingsText(kind, ToXmlString()); }
