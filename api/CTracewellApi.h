// CTracewellApi: the automation object. It is the sink of the process's record reader and turns
// request and response headers and content packets into events of _ITracewellApiEvents, fired
// on the creating thread; it sends logger commands and settings documents to the engine.
//
// The object can be aggregated: every interface's IUnknown part goes to the controlling unknown,
// which is the outer object or the object's own inner unknown.
#pragma once

#include <vector>

#include "AppSettings.h"
#include "HttpReader.h"
#include "HttpReaderEvents.h"
#include "TracewellApi.h"

class CTracewellApi;

// The connection point for _ITracewellApiEvents, a part of the object: its references are the
// object's. Sinks sit in slots; a cookie is its slot index + 1, and a freed slot is reused.
class CProxy_ITracewellApiEvents final : public IConnectionPoint {
public:
    explicit CProxy_ITracewellApiEvents(CTracewellApi* owner) : m_owner(owner) {}
    ~CProxy_ITracewellApiEvents();
    CProxy_ITracewellApiEvents(const CProxy_ITracewellApiEvents&) = delete;
    CProxy_ITracewellApiEvents& operator=(const CProxy_ITracewellApiEvents&) = delete;

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetConnectionInterface)(IID* pIID) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override;
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    STDMETHOD(Unadvise)(DWORD dwCookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override;

    HRESULT Fire_OnRequestHeader(ULONG Id, BSTR UserName, BSTR AppName, VARIANT_BOOL IsClient,
                                 BSTR IpAddr, BSTR Url, BSTR Header);
    HRESULT Fire_OnRequestContentPacket(ULONG Id, VARIANT* PacketData, ULONG PacketSize);
    HRESULT Fire_OnResponseHeader(ULONG Id, BSTR Status, BSTR Header);
    HRESULT Fire_OnResponseContentPacket(ULONG Id, VARIANT* PacketData, ULONG PacketSize);

private:
    // Invokes `dispid` on every sink advised when the firing began, in slot order. The arguments
    // are in DISPPARAMS order (last argument first). Returns the last Invoke's result.
    HRESULT Fire(DISPID dispid, VARIANT* args, UINT count);

    CTracewellApi* m_owner;
    std::vector<IDispatch*> m_sinks;  // null: a free slot
};

class CTracewellApi final : public ITracewellApi,
                            public IConnectionPointContainer,
                            public IObjectSafety,
                            private HttpReaderEvents {
public:
    // Makes an object and runs its creation step; on success *ppv holds the asked interface
    // (IID_IUnknown only when aggregated: then the inner unknown).
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    CTracewellApi(const CTracewellApi&) = delete;
    CTracewellApi& operator=(const CTracewellApi&) = delete;

    // IUnknown, to the controlling unknown.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IDispatch (no type information).
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHOD(GetIDsOfNames)
    (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // ITracewellApi.
    STDMETHOD(StartLogger)(BSTR path) override;
    STDMETHOD(StopLogger)() override;
    STDMETHOD(LoadSettings)(BSTR path, VARIANT_BOOL* Result) override;

    // IConnectionPointContainer.
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override;

    // IObjectSafety. The object starts the engine's logger on any folder and replaces the
    // engine's rules from any file, so it claims no safety for untrusted callers or data.
    STDMETHOD(GetInterfaceSafetyOptions)
    (REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) override;
    STDMETHOD(SetInterfaceSafetyOptions)
    (REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) override;

private:
    // The non-delegating unknown: the object's own reference count.
    struct InnerUnknown final : public IUnknown {
        STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        CTracewellApi* m_owner = nullptr;
        ULONG m_refs = 0;
    };

    explicit CTracewellApi(IUnknown* outer);
    ~CTracewellApi();

    HRESULT FinalConstruct();
    int32_t LoadStartupSettings();

    // HttpReaderEvents: kinds 105 to 108 become events, the others are not passed on.
    void OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {}
    void OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {}
    void OnConnectionFinished(uint32_t, const TransactionTimes&) override {}
    void OnConnectionFailed(uint32_t, const TransactionTimes&) override {}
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
    // Fires a content event with a byte array holding a copy of the packet.
    void FirePacket(bool request, uint32_t Id, const uint8_t* PacketData, int32_t PacketSize);

    InnerUnknown m_inner;
    IUnknown* m_outer;  // the controlling unknown
    CProxy_ITracewellApiEvents m_events{this};

    AppSettings Settings;
    int32_t ReaderStarted = 0;
    HttpReader Reader;

    friend class CProxy_ITracewellApiEvents;
};
