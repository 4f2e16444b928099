// The connection point for _ITracewellApiEvents and the firing of events to its sinks.
#include "CTracewellApi.h"
#include "Enumerators.h"

// Drops the reference that Advise kept for each advised sink; freed slots hold null and are
// skipped.
CProxy_ITracewellApiEvents::~CProxy_ITracewellApiEvents() {
    for (IDispatch* sink : m_sinks)
        if (sink) sink->Release();
}

STDMETHODIMP CProxy_ITracewellApiEvents::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The point keeps no count of its own: both calls go through the owning object to its controlling
// unknown, so the point lives exactly as long as the object.
STDMETHODIMP_(ULONG) CProxy_ITracewellApiEvents::AddRef() { return m_owner->AddRef(); }
STDMETHODIMP_(ULONG) CProxy_ITracewellApiEvents::Release() { return m_owner->Release(); }

STDMETHODIMP CProxy_ITracewellApiEvents::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = DIID__ITracewellApiEvents;
    return S_OK;
}

STDMETHODIMP CProxy_ITracewellApiEvents::GetConnectionPointContainer(
    IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer*>(m_owner);
    (*ppCPC)->AddRef();
    return S_OK;
}

STDMETHODIMP CProxy_ITracewellApiEvents::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    IDispatch* sink = nullptr;
    // The sink must answer the event dispinterface's IID; the reference that QueryInterface adds
    // is the one the slot keeps until Unadvise or destruction.
    if (FAILED(
            pUnkSink->QueryInterface(DIID__ITracewellApiEvents, reinterpret_cast<void**>(&sink))) ||
        !sink)
        return CONNECT_E_CANNOTCONNECT;
    // The first free slot is reused, else one is appended; with slots {A, null, C} a new sink
    // takes slot 1 and gets cookie 2.
    size_t slot = 0;
    while (slot < m_sinks.size() && m_sinks[slot]) ++slot;
    if (slot == m_sinks.size()) m_sinks.push_back(nullptr);
    m_sinks[slot] = sink;
    *pdwCookie = static_cast<DWORD>(slot + 1);
    return S_OK;
}

STDMETHODIMP CProxy_ITracewellApiEvents::Unadvise(DWORD dwCookie) {
    // A cookie of 0, one past the slots, or one whose slot is already free is refused, so
    // unadvising the same cookie twice fails the second time.
    if (dwCookie == 0 || dwCookie > m_sinks.size() || !m_sinks[dwCookie - 1])
        return CONNECT_E_NOCONNECTION;
    IDispatch* sink = m_sinks[dwCookie - 1];
    m_sinks[dwCookie - 1] = nullptr;
    sink->Release();  // last: a sink may release the object from its own release
    return S_OK;
}

STDMETHODIMP CProxy_ITracewellApiEvents::EnumConnections(IEnumConnections** ppEnum) {
    // Only occupied slots are listed, each paired with the cookie Advise returned for it (slot
    // index + 1).
    std::vector<CONNECTDATA> connections;
    for (size_t i = 0; i < m_sinks.size(); ++i)
        if (m_sinks[i]) connections.push_back({m_sinks[i], static_cast<DWORD>(i + 1)});
    return CreateConnectionsEnumerator(connections, ppEnum);
}

HRESULT CProxy_ITracewellApiEvents::Fire(DISPID dispid, VARIANT* args, UINT count) {
    HRESULT hr = S_OK;
    // Sinks advised during the firing wait for the next event; a sink unadvised during it is
    // skipped. Each call holds its own reference on the sink, so a sink that unadvises itself
    // (or releases the object) inside its handler is still alive while it runs.
    const size_t connections = m_sinks.size();
    for (size_t i = 0; i < connections && i < m_sinks.size(); ++i) {
        IDispatch* sink = m_sinks[i];
        if (!sink) continue;
        sink->AddRef();
        // Each sink gets fresh copies: VariantCopy duplicates the strings, but for the
        // by-reference packet it copies only the reference, so every sink sees the same array.
        std::vector<VARIANT> copies(count);
        for (UINT a = 0; a < count; ++a) {
            VariantInit(&copies[a]);
            VariantCopy(&copies[a], &args[a]);
        }
        DISPPARAMS params{copies.data(), nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        // Each sink's return value is cleared unread, and hr is overwritten per sink, so only the
        // last sink's HRESULT reaches the caller.
        hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                          nullptr, nullptr);
        VariantClear(&result);
        for (VARIANT& v : copies) VariantClear(&v);
        sink->Release();
    }
    return hr;
}

namespace {
// These helpers build VARIANTs that borrow their values; Fire copies them per sink and never
// clears the originals, so the caller keeps ownership.
VARIANT Ui4(ULONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI4;
    x.ulVal = v;
    return x;
}
VARIANT Str(BSTR s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = s;  // borrowed: each sink gets its own copy
    return x;
}
VARIANT Bool(VARIANT_BOOL b) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = b;
    return x;
}
// The caller's VARIANT is passed by reference, so PacketData must stay valid until Fire returns.
VARIANT Ref(VARIANT* v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_VARIANT | VT_BYREF;
    x.pvarVal = v;
    return x;
}
}  // namespace

// Every sink gets its own copy of each string, so a sink that changes or frees an argument does
// not change what the next one receives.
HRESULT CProxy_ITracewellApiEvents::Fire_OnRequestHeader(ULONG Id, BSTR UserName, BSTR AppName,
                                                         VARIANT_BOOL IsClient, BSTR IpAddr,
                                                         BSTR Url, BSTR Header) {
    // DISPPARAMS lists arguments last first, so Header, the seventh parameter, is args[0] and Id
    // is args[6].
    VARIANT args[7] = {Str(Header),  Str(Url),      Str(IpAddr), Bool(IsClient),
                       Str(AppName), Str(UserName), Ui4(Id)};
    return Fire(DISPID_TRACEWELL_ONREQUESTHEADER, args, 7);
}

HRESULT CProxy_ITracewellApiEvents::Fire_OnRequestContentPacket(ULONG Id, VARIANT* PacketData,
                                                                ULONG PacketSize) {
    // Same reversed order: a call (Id, PacketData, PacketSize) is stored as PacketSize, packet,
    // Id.
    VARIANT args[3] = {Ui4(PacketSize), Ref(PacketData), Ui4(Id)};
    return Fire(DISPID_TRACEWELL_ONREQUESTCONTENTPACKET, args, 3);
}

HRESULT CProxy_ITracewellApiEvents::Fire_OnResponseHeader(ULONG Id, BSTR Status, BSTR Header) {
    VARIANT args[3] = {Str(Header), Str(Status), Ui4(Id)};
    return Fire(DISPID_TRACEWELL_ONRESPONSEHEADER, args, 3);
}

HRESULT CProxy_ITracewellApiEvents::Fire_OnResponseContentPacket(ULONG Id, VARIANT* PacketData,
                                                                 ULONG PacketSize) {
    VARIANT args[3] = {Ui4(PacketSize), Ref(PacketData), Ui4(Id)};
    return Fire(DISPID_TRACEWELL_ONRESPONSECONTENTPACKET, args, 3);
}

// IConnectionPointContainer of the object.

STDMETHODIMP CTracewellApi::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // The object has one connection point, the embedded m_events.
    return CreateConnectionPointsEnumerator({&m_events}, ppEnum);
}

STDMETHODIMP CTracewellApi::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    // Only the event dispinterface is found; the returned pointer is the embedded member, with its
    // reference taken on the object.
    if (!IsEqualIID(riid, DIID__ITracewellApiEvents)) return CONNECT_E_NOCONNECTION;
    *ppCP = &m_events;
    m_events.AddRef();
    return S_OK;
}
