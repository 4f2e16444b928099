// Advanced Search's test of one transaction: its request and response headers and bodies. A
// body is searched as one text, whatever its packets, and the search of one large body can be
// cut into slices: Step stops at the deadline and goes on where it stopped at the next call.
#pragma once

#include <QDeadlineTimer>
#include <cstddef>
#include <cstdint>
#include <string>

#include "HttpItem.h"
#include "app/SearchText.h"

// The "Find where" entries of Advanced Search.
enum class SearchScope : int {
    HeadersAndContent = 0,
    HeadersOnly = 1,
    ContentOnly = 2,
};

// An empty pattern occurs in every header.
bool HeaderContains(std::string_view header, const TextSearcher& searcher);
// An empty pattern occurs in no body.
bool ContentContains(const ContentPacketList& packets, const TextSearcher& searcher);

class ItemSearch final {
public:
    enum class Result { Hit, Miss, More };

    ItemSearch(const TextSearcher& searcher, SearchScope scope);
    // Tests item; More when the deadline passed before the test was over. Calls for another
    // item start that item from its beginning.
    Result Step(const HttpItem& item, const QDeadlineTimer& deadline);

private:
    enum Phase { RequestHeader, ResponseHeader, RequestContent, ResponseContent, Done };
    void Begin(uint32_t id);

    const TextSearcher& m_searcher;
    SearchScope m_scope;
    uint32_t m_id = 0;
    bool m_started = false;
    Phase m_phase = RequestHeader;
    size_t m_packet = 0;  // packets of the current body already fed
    StreamSearch m_stream;
};
