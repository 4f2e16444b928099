// Offers records on every slot of the "data" channel at once, as an engine serving many
// connections does: each slot has a sender thread that takes the next queued transaction and
// writes its records into that slot, one after the other, each acknowledged before the next. So
// the records of one transaction stay on one slot and in order, while transactions interleave
// across slots.
//
// One order is kept across slots when a reader arrives: each transaction's times are set when it
// is queued, and the first transaction a new reader sees open (its records up to the request
// header) is the earliest queued one, alone; the others wait until it has been acknowledged. A
// reader that drops transactions starting before the first one it stored (as the desktop
// program does) would otherwise drop replayed ones at random at its start. From then on
// transactions start in any order, as they do from a live engine.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "EngineChannel.h"
#include "ReplayRecords.h"

class TransactionPipeline final {
public:
    // Starts one sender per slot. The quit event ends every wait.
    TransactionPipeline(EngineChannel& channel, HANDLE quitEvent);
    ~TransactionPipeline();
    TransactionPipeline(const TransactionPipeline&) = delete;
    TransactionPipeline& operator=(const TransactionPipeline&) = delete;

    // A queued transaction's records, made by the sender that takes it, so that the rules in
    // force then decide them however many transactions wait; `delivered` is called (on that
    // sender) once all of them were acknowledged.
    struct Built {
        ReplayRecordList records;
        std::function<void()> delivered;
    };
    using Builder = std::function<Built()>;
    // How many transactions may wait for a sender. The main thread queues ahead, so a sender
    // that finishes one finds the next waiting instead of waking the main thread and waiting
    // for it.
    static constexpr size_t kQueueDepth = 16;
    // Queues one transaction. Waits while kQueueDepth transactions already wait. False once
    // quit, or once a sender could not write (the transaction is then not queued).
    bool Submit(Builder build);
    // Waits until every queued transaction was delivered or the senders stopped, then ends the
    // senders. True when all were delivered. Called once; Submit must not be called afterwards.
    bool Finish();

    // Between records (and after Finish), looks after the reader lock for the channel as the
    // senders do while they wait; see DataChannelWriter::Pause.
    bool Pause(DWORD ms) { return m_idle.Pause(ms); }

    // Totals over the senders; read after Finish.
    uint64_t transactionsDelivered() const { return m_delivered; }
    uint64_t recordsDelivered() const;
    uint64_t bytesDelivered() const;

private:
    struct Queued {
        uint64_t sequence;
        Builder build;
    };
    // One sender's loop: takes queued transactions until finished or stopped.
    void Send(int32_t slot);
    // Writes one transaction into the slot; false on quit or failure. Called with lock held; it
    // is released while a record waits for its acknowledgement.
    bool SendOne(int32_t slot, uint64_t sequence, const ReplayRecordList& t,
                 std::unique_lock<std::mutex>& lock);
    // Waits until the transaction may start; false once stopped. Sets *alone when it opens
    // alone for a new reader. Called with lock held.
    bool AwaitOpening(uint64_t sequence, bool* alone, std::unique_lock<std::mutex>& lock);

    EngineChannel& m_channel;
    DataChannelWriter m_idle;
    std::vector<DataChannelWriter> m_writers;
    std::vector<std::thread> m_senders;

    std::mutex m_lock;
    std::condition_variable m_changed;  // openings, the end of a sender
    std::condition_variable m_work;     // a transaction queued, or the end
    std::condition_variable m_room;     // a transaction taken from the queue, or the end
    std::deque<Queued> m_queue;
    uint64_t m_nextSequence = 0;
    std::set<uint64_t> m_unopened;  // held by a sender, not yet started
    bool m_readerIsNew = true;      // the next transaction to start opens alone
    bool m_openingAlone = false;    // ... and it is under way
    uint64_t m_delivered = 0;
    bool m_finishing = false;
    bool m_stopped = false;     // a sender met quit or a failure
};
