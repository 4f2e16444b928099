/*
 * Gives each replayed transaction an id of the store's own. Begin asks the store for a fresh
 * offline id and records which logged id it stands for, and Current returns that store id only
 * while the open transaction carries the same logged id. Connection starts and request headers
 * always open a new transaction. A response header reuses the open one only if it carries the same
 * logged id and no response header has come yet. Filtered events keep the logged id, and the
 * remaining events follow Current.
 */
#include "ImportEvents.h"

// Clearing m_sawResponse lets the new transaction take exactly one response header before another
// one starts the next.
uint32_t ImportEvents::Begin(uint32_t loggedId) {
    m_open = true;
    m_sawResponse = false;
    m_loggedId = loggedId;
    m_storeId = m_store.AllocateOfflineId();
    return m_storeId;
}

// With Begin(7) having returned store id 42, Current(7) gives 42 and Current(8) gives 0.
uint32_t ImportEvents::Current(uint32_t loggedId) const {
    // A packet of no open transaction goes nowhere, as a live packet without its item does.
    return m_open && loggedId == m_loggedId ? m_storeId : 0;
}

void ImportEvents::OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                              int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) {
    // No store id is allocated here: the store receives the logged Id as it stands.
    m_store.OnFiltered(Id, UserName, AppName, Is64Bit, IsClient, IpAddr);
}

void ImportEvents::OnConnectionStarted(uint32_t Id, const std::string& UserName,
                                       const std::string& AppName, int32_t Is64Bit,
                                       int32_t IsClient, const std::string& IpAddr,
                                       const TransactionTimes& Times) {
    // A connection start always opens a new transaction, even when the same logged id is already
    // open.
    m_store.OnConnectionStarted(Begin(Id), UserName, AppName, Is64Bit, IsClient, IpAddr, Times);
}

void ImportEvents::OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) {
    m_store.OnConnectionFinished(Current(Id), Times);
}

void ImportEvents::OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) {
    m_store.OnConnectionFailed(Current(Id), Times);
}

void ImportEvents::OnRequestHeader(uint32_t Id, const std::string& UserName,
                                   const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                   const std::string& IpAddr, const std::string& Url,
                                   const std::string& Header, int32_t ContentSize,
                                   int32_t DecompressedSize, const TransactionTimes& Times) {
    m_store.OnRequestHeader(Begin(Id), UserName, AppName, Is64Bit, IsClient, IpAddr, Url, Header,
                            ContentSize, DecompressedSize, Times);
}

void ImportEvents::OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                          int32_t PacketSize) {
    m_store.OnRequestContentPacket(Current(Id), PacketData, PacketSize);
}

void ImportEvents::OnResponseHeader(uint32_t Id, const std::string& Status,
                                    const std::string& Header, int32_t ContentSize,
                                    int32_t DecompressedSize, const TransactionTimes& Times) {
    // With a request header for logged id 5 having opened store id 42, the first response header
    // for 5 goes to 42. A second one for 5, or one for any other id, calls Begin and gets a fresh
    // id.
    const uint32_t id = m_open && Id == m_loggedId && !m_sawResponse ? m_storeId : Begin(Id);
    m_sawResponse = true;
    m_store.OnResponseHeader(id, Status, Header, ContentSize, DecompressedSize, Times);
}

void ImportEvents::OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                           int32_t PacketSize) {
    // Begin updates m_loggedId, so body packets after a response header that opened a new
    // transaction go to that new id.
    m_store.OnResponseContentPacket(Current(Id), PacketData, PacketSize);
}
