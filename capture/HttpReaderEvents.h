// What a consumer of captured traffic implements: one operation per record kind of the "data"
// channel. Called on the GUI (or creating) thread only, one call at a time.
#pragma once

#include <cstdint>
#include <string>

#include "TransactionTimes.h"

class HttpReaderEvents {
public:
    virtual void OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                            int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) = 0;
    virtual void OnConnectionStarted(uint32_t Id, const std::string& UserName,
                                     const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                     const std::string& IpAddr, const TransactionTimes& Times) = 0;
    virtual void OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) = 0;
    virtual void OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) = 0;
    virtual void OnRequestHeader(uint32_t Id, const std::string& UserName,
                                 const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                 const std::string& IpAddr, const std::string& Url,
                                 const std::string& Header, int32_t ContentSize,
                                 int32_t DecompressedSize, const TransactionTimes& Times) = 0;
    // PacketData points into the reader's record and is valid only during the call.
    virtual void OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                        int32_t PacketSize) = 0;
    virtual void OnResponseHeader(uint32_t Id, const std::string& Status,
                                  const std::string& Header, int32_t ContentSize,
                                  int32_t DecompressedSize, const TransactionTimes& Times) = 0;
    virtual void OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                         int32_t PacketSize) = 0;

protected:
    ~HttpReaderEvents() = default;
};
