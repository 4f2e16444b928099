// The sink of Import Logs: it hands a log folder's events to the store's capture path, with each
// transaction under an id of the store's own (CaptureStore::AllocateOfflineId) instead of the
// logged one, which a live transaction of the engine may carry too. The importer replays one
// transaction at a time, so a new id starts with each request header, or with a response header
// whose transaction logged no request.
#pragma once

#include "CaptureStore.h"

class ImportEvents final : public HttpReaderEvents {
public:
    explicit ImportEvents(CaptureStore& store) : m_store(store) {}

    void OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                    int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) override;
    void OnConnectionStarted(uint32_t Id, const std::string& UserName, const std::string& AppName,
                             int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                             const TransactionTimes& Times) override;
    void OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) override;
    void OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) override;
    void OnRequestHeader(uint32_t Id, const std::string& UserName, const std::string& AppName,
                         int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                         const std::string& Url, const std::string& Header, int32_t ContentSize,
                         int32_t DecompressedSize, const TransactionTimes& Times) override;
    void OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                int32_t PacketSize) override;
    void OnResponseHeader(uint32_t Id, const std::string& Status, const std::string& Header,
                          int32_t ContentSize, int32_t DecompressedSize,
                          const TransactionTimes& Times) override;
    void OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                 int32_t PacketSize) override;

private:
    uint32_t Begin(uint32_t loggedId);
    uint32_t Current(uint32_t loggedId) const;

    CaptureStore& m_store;
    bool m_open = false;
    bool m_sawResponse = false;  // a second response header starts the next transaction
    uint32_t m_loggedId = 0;
    uint32_t m_storeId = 0;
};
