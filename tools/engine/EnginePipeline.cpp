/*
 * Runs one sender thread per channel slot. Each sender pops a queued builder, builds that
 * transaction's records and writes them in order through the slot's own DataChannelWriter. Shared
 * state under m_lock covers the queue, the sequence numbers, the set of unopened sequences and the
 * new-reader flags. With it, AwaitOpening holds back every transaction except the earliest held
 * one while a new reader sees that one's opening. A failed write sets m_stopped, which wakes and
 * ends Submit, the senders and Finish.
 */
#include "EnginePipeline.h"

namespace {

// The records up to and including the request header; a transaction without one (filtered, or
// failed before its request) opens with all of its records.
size_t OpeningCount(const ReplayRecordList& t) {
    for (size_t i = 0; i < t.Records.size(); ++i)
        if (t.Records[i].Kind == RequestHeader) return i + 1;
    return t.Records.size();
}

}  // namespace

TransactionPipeline::TransactionPipeline(EngineChannel& channel, HANDLE quitEvent)
    : m_channel(channel), m_idle(channel, quitEvent) {
    const int32_t slots = channel.count();
    // The reserve matches the exact count, so m_writers never reallocates, and every writer exists
    // before any sender starts indexing it.
    m_writers.reserve(static_cast<size_t>(slots));
    for (int32_t i = 0; i < slots; ++i) m_writers.emplace_back(channel, quitEvent);
    for (int32_t i = 0; i < slots; ++i) m_senders.emplace_back([this, i] { Send(i); });
}

TransactionPipeline::~TransactionPipeline() { Finish(); }

bool TransactionPipeline::Submit(Builder build) {
    std::unique_lock lock(m_lock);
    // Blocks while kQueueDepth transactions wait; m_room wakes it when a sender pops one or the
    // pipeline stops.
    m_room.wait(lock, [&] { return m_stopped || m_queue.size() < kQueueDepth; });
    if (m_stopped) return false;
    m_queue.push_back(Queued{m_nextSequence++, std::move(build)});
    m_work.notify_one();
    return true;
}

bool TransactionPipeline::Finish() {
    {
        std::lock_guard lock(m_lock);
        // Once m_finishing is set, senders keep draining the queue and return only when it is
        // empty, so the joins below wait for every queued transaction.
        m_finishing = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_senders)
        if (t.joinable()) t.join();
    std::lock_guard lock(m_lock);
    // True only if no sender stopped and nothing was left in the queue.
    return !m_stopped && m_queue.empty();
}

bool TransactionPipeline::AwaitOpening(uint64_t sequence, bool* alone,
                                       std::unique_lock<std::mutex>& lock) {
    // No reader now: whoever attaches next is new.
    if (!m_channel.IsReaderAttached()) m_readerIsNew = true;
    // While a reader is new, only the smallest held sequence may open, and only when no alone
    // opening is under way. For example, with 4 and 5 held, 5 waits on m_changed until 4's opening
    // is acknowledged.
    m_changed.wait(lock, [&] {
        return m_stopped || !m_readerIsNew || (!m_openingAlone && *m_unopened.begin() == sequence);
    });
    // The sequence leaves the set even when stopped, so the next smallest can be chosen.
    m_unopened.erase(sequence);
    if (m_stopped) return false;
    *alone = m_readerIsNew;
    if (*alone) m_openingAlone = true;
    return true;
}

bool TransactionPipeline::SendOne(int32_t slot, uint64_t sequence, const ReplayRecordList& t,
                                  std::unique_lock<std::mutex>& lock) {
    const std::vector<ReplayRecord>& records = t.Records;
    bool alone = false;
    if (!AwaitOpening(sequence, &alone, lock)) return false;
    const size_t opening = OpeningCount(t);
    auto endAlone = [&] {
        m_readerIsNew = m_openingAlone = alone = false;
        m_changed.notify_all();
    };
    // Only a transaction with no records has an opening of 0, so its alone turn ends at once
    // instead of blocking the others.
    if (alone && opening == 0) endAlone();
    // The lock is dropped while writes wait for acknowledgement, so other senders and Submit keep
    // running.
    lock.unlock();
    bool ok = true;
    for (size_t i = 0; ok && i < records.size(); ++i) {
        const ReplayRecord& r = records[i];
        ok = m_writers[static_cast<size_t>(slot)].Write(r.Id, r.Kind, r.Payload.data(),
                                                        static_cast<int32_t>(r.Payload.size()),
                                                        slot) == DataChannelWriter::Result::Delivered;
        // The alone turn ends as soon as the record that completes the opening is acknowledged.
        // When the request header is the second of five records, that happens after the second
        // one.
        if (ok && alone && i + 1 == opening) {
            lock.lock();
            endAlone();
            lock.unlock();
        }
    }
    lock.lock();
    return ok;
}

void TransactionPipeline::Send(int32_t slot) {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopped || m_finishing || !m_queue.empty(); });
        // Once finishing is set, an empty queue ends the sender; a stop ends it even with work
        // left.
        if (m_stopped || m_queue.empty()) return;
        Queued t = std::move(m_queue.front());
        m_queue.pop_front();
        // The sequence joins m_unopened before the lock drops, so a later sequence in AwaitOpening
        // sees this earlier one pending.
        m_unopened.insert(t.sequence);
        m_room.notify_one();
        lock.unlock();
        Built built = t.build();
        lock.lock();
        if (SendOne(slot, t.sequence, built.records, lock)) {
            ++m_delivered;
            if (built.delivered) {
                lock.unlock();
                // The callback runs on this sender without the lock, so it does not hold up the
                // other senders.
                built.delivered();
                lock.lock();
            }
        } else {
            // Quit, or the channel failed: the others stop after their own.
            m_stopped = true;
            m_work.notify_all();
            m_room.notify_all();
        }
        // Wakes AwaitOpening waiters, so they see a stop or the end of an alone opening.
        m_changed.notify_all();
    }
}

// Reads the writers' counters without synchronisation, which is sound only once the senders are
// joined.
uint64_t TransactionPipeline::recordsDelivered() const {
    uint64_t n = 0;
    for (const DataChannelWriter& w : m_writers) n += w.recordsDelivered();
    return n;
}

uint64_t TransactionPipeline::bytesDelivered() const {
    uint64_t n = 0;
    for (const DataChannelWriter& w : m_writers) n += w.bytesDelivered();
    return n;
}
