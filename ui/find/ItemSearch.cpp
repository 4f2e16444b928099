/*
 * Tests one transaction for Advanced Search in the order request header, response header, request
 * body, response body. ContentOnly skips the headers, and HeadersOnly stops after them. Bodies go
 * through a StreamSearch fed packet by packet, so a match split across packets is still found.
 * ItemSearch keeps the item id, phase and packet count between calls so that a cut body is
 * resumed. Any Hit or Miss clears m_started, so the next call starts afresh.
 */
#include "find/ItemSearch.h"

#include <iterator>

bool HeaderContains(std::string_view header, const TextSearcher& searcher) {
    return searcher.Contains(header);
}

bool ContentContains(const ContentPacketList& packets, const TextSearcher& searcher) {
    // Feed may report a hit at any packet. If none does, Finish settles the result once the whole
    // body has been fed.
    StreamSearch stream(searcher);
    for (const ContentPacket& packet : packets) {
        if (stream.Feed(reinterpret_cast<const char*>(packet.Data()),
                        static_cast<size_t>(packet.Size))) {
            return true;
        }
    }
    return stream.Finish();
}

ItemSearch::ItemSearch(const TextSearcher& searcher, SearchScope scope)
    : m_searcher(searcher), m_scope(scope), m_stream(searcher) {}

void ItemSearch::Begin(uint32_t id) {
    m_id = id;
    m_started = true;
    m_phase = m_scope == SearchScope::ContentOnly ? RequestContent : RequestHeader;
    m_packet = 0;
    m_stream.Reset();
}

ItemSearch::Result ItemSearch::Step(const HttpItem& item, const QDeadlineTimer& deadline) {
    // A different id, or an earlier call that ended in Hit or Miss, restarts the test from the
    // first phase.
    if (!m_started || item.Id != m_id) Begin(item.Id);
    while (m_phase != Done) {
        switch (m_phase) {
            case RequestHeader:
                if (HeaderContains(item.RequestHeader, m_searcher)) {
                    m_started = false;
                    return Result::Hit;
                }
                m_phase = ResponseHeader;
                break;
            case ResponseHeader:
                if (HeaderContains(item.ResponseHeader, m_searcher)) {
                    m_started = false;
                    return Result::Hit;
                }
                m_phase = m_scope == SearchScope::HeadersOnly ? Done : RequestContent;
                break;
            case RequestContent:
            case ResponseContent: {
                const ContentPacketList& packets =
                    m_phase == RequestContent ? item.RequestContent : item.ResponseContent;
                // The packets are found again by their index: between two slices the capture
                // path may have appended to the list.
                auto it = packets.begin();
                // min keeps the iterator inside the list if it got shorter. Example: three packets
                // with the deadline past after the first; m_packet is 1 and More is returned, then
                // the next call skips one packet and feeds the other two.
                std::advance(it, static_cast<long>(std::min(m_packet, packets.size())));
                for (; it != packets.end(); ++it) {
                    ++m_packet;
                    if (m_stream.Feed(reinterpret_cast<const char*>(it->Data()),
                                      static_cast<size_t>(it->Size))) {
                        m_started = false;
                        return Result::Hit;
                    }
                    // More is never returned after the last packet, so Finish always runs in the
                    // same call as the final Feed.
                    if (deadline.hasExpired() && std::next(it) != packets.end()) {
                        return Result::More;
                    }
                }
                const bool hit = m_stream.Finish();
                // The stream is reset between the two bodies, so a match never spans the end of
                // the request body and the start of the response body.
                m_stream.Reset();
                m_packet = 0;
                if (hit) {
                    m_started = false;
                    return Result::Hit;
                }
                m_phase = m_phase == RequestContent ? ResponseContent : Done;
                break;
            }
            case Done:
                break;
        }
    }
    m_started = false;
    return Result::Miss;
}
