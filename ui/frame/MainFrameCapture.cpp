// The reader's events. The item store and the capture path attach here; until then records are
// read, acknowledged and let go.
#include "MainFrame.h"

// Each handler has an empty body and unnamed parameters, so the ids, strings and times passed in
// are not kept.
void CMainFrame::OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                            const std::string&) {}

void CMainFrame::OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t,
                                     int32_t, const std::string&, const TransactionTimes&) {}

// Completion and failure carry only the transaction id and its times.
void CMainFrame::OnConnectionFinished(uint32_t, const TransactionTimes&) {}

void CMainFrame::OnConnectionFailed(uint32_t, const TransactionTimes&) {}

void CMainFrame::OnRequestHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                                 const std::string&, const std::string&, const std::string&,
                                 int32_t, int32_t, const TransactionTimes&) {}

// Content packets arrive as a byte pointer with a signed 32-bit length, and neither is read here.
void CMainFrame::OnRequestContentPacket(uint32_t, const uint8_t*, int32_t) {}

void CMainFrame::OnResponseHeader(uint32_t, const std::string&, const std::string&, int32_t,
                                  int32_t, const TransactionTimes&) {}

void CMainFrame::OnResponseContentPacket(uint32_t, const uint8_t*, int32_t) {}
