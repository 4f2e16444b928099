// The reader's events go to the item store, which fills the grids, the status bar and the panes.
// Every engine id passes through LiveId, so that no live transaction meets a restored item.
#include "CaptureStore.h"
#include "FrameCapture.h"
#include "MainFrame.h"

// This is the first of eight handlers, each of which passes one reader record on to the store
// unchanged except for the engine id, which it translates. None of the handlers touches the
// frame's own state.
void CMainFrame::OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                            int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) {
    Store().OnFiltered(Store().LiveId(Id), UserName, AppName, Is64Bit, IsClient, IpAddr);
}

void CMainFrame::OnConnectionStarted(uint32_t Id, const std::string& UserName,
                                     const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                     const std::string& IpAddr, const TransactionTimes& Times) {
    Store().OnConnectionStarted(Store().LiveId(Id), UserName, AppName, Is64Bit, IsClient, IpAddr,
                                Times);
}

// Only the id and the times arrive here, so the store finds the transaction by the translated id
// alone. That id must therefore match the one produced for the records that opened the
// transaction.
void CMainFrame::OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) {
    Store().OnConnectionFinished(Store().LiveId(Id), Times);
}

void CMainFrame::OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) {
    Store().OnConnectionFailed(Store().LiveId(Id), Times);
}

void CMainFrame::OnRequestHeader(uint32_t Id, const std::string& UserName,
                                 const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                 const std::string& IpAddr, const std::string& Url,
                                 const std::string& Header, int32_t ContentSize,
                                 int32_t DecompressedSize, const TransactionTimes& Times) {
    Store().OnRequestHeader(Store().LiveId(Id), UserName, AppName, Is64Bit, IsClient, IpAddr, Url,
                            Header, ContentSize, DecompressedSize, Times);
}

// The packet pointer and its size go straight on. Nothing here copies the buffer, so any copy is
// the store's to make before it returns.
void CMainFrame::OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                        int32_t PacketSize) {
    Store().OnRequestContentPacket(Store().LiveId(Id), PacketData, PacketSize);
}

// Unlike the request header, the response header carries no user, application or address. The
// store links it to its request through the translated id only.
void CMainFrame::OnResponseHeader(uint32_t Id, const std::string& Status, const std::string& Header,
                                  int32_t ContentSize, int32_t DecompressedSize,
                                  const TransactionTimes& Times) {
    Store().OnResponseHeader(Store().LiveId(Id), Status, Header, ContentSize, DecompressedSize,
                             Times);
}

void CMainFrame::OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                         int32_t PacketSize) {
    Store().OnResponseContentPacket(Store().LiveId(Id), PacketData, PacketSize);
}
