// Creation, destruction, references and the methods of the automation object.
#include "CTracewellApi.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ApiModule.h"
#include "ApiStrings.h"
#include "EngineCommand.h"

namespace {

void SendLoggerCommand(int32_t on, const std::string& folder) {
    EngineCommand command;
    command.Command = EngineCommand::kLogger;
    command.IntVal = on;
    command.StrVal = folder;
    command.Send();
}

// A file that is missing, unreadable, not well-formed or without the settings root is refused.
bool ReadSettingsFile(const std::string& path, TiXmlDocument* document) {
    return ParseSettingsFile(path, document) && IsSettingsDocument(*document);
}

}  // namespace

CTracewellApi::CTracewellApi(IUnknown* outer) : m_outer(outer ? outer : &m_inner) {
    m_inner.m_owner = this;
    ApiModule::Lock();
}

CTracewellApi::~CTracewellApi() {
    if (ReaderStarted == 1) {
        // The window goes first: that releases any reader thread waiting in a hand-over to it,
        // so detaching the reader below does not wait for this thread, which may be inside one.
        Reader.Stop();
        ReaderStarted = 0;
        ApiModule::ReaderUserRemoved();
    }
    ApiModule::Unlock();
}

HRESULT CTracewellApi::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) CTracewellApi(outer);
    if (!object) return E_OUTOFMEMORY;
    object->m_inner.AddRef();  // keeps the object alive through its creation
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr)) hr = object->m_inner.QueryInterface(riid, ppv);
    object->m_inner.Release();
    return hr;
}

HRESULT CTracewellApi::FinalConstruct() {
    ApiModule::KeepLoaded();  // the channel and its senders start threads of this module
    GetDataWriter();
    GetSettingsWriter();
    // The engine's channel is another user's: this object would wait for events forever.
    std::string why;
    if (QVNSharedMemReader::Probe("data", &why) == QVNSharedMemReader::Availability::OtherUser) {
        std::fprintf(stderr,
                     "TracewellApi: the capture engine's channel belongs to another user (%s)\n",
                     why.c_str());
        return E_ACCESSDENIED;
    }
    // Another reader, TracewellUI or another automation object, owns the "data" channel.
    if (ApiModule::DataReaderAttachedNow()) return E_FAIL;
    LoadStartupSettings();
    ReaderStarted = Reader.Start(this);
    if (ReaderStarted != 1) return E_FAIL;
    ApiModule::ReaderUserAdded();
    return S_OK;
}

int32_t CTracewellApi::LoadStartupSettings() {
    Settings.LoadFromTrustedFile(Settings.GetFilePath());
    SendLoggerCommand(0, "");
    return 1;
}

// IUnknown ----------------------------------------------------------------------------------

STDMETHODIMP CTracewellApi::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    CTracewellApi* self = m_owner;
    if (IsEqualIID(riid, IID_IUnknown))
        *ppv = static_cast<IUnknown*>(this);
    else if (IsEqualIID(riid, IID_ITracewellApi) || IsEqualIID(riid, IID_IDispatch))
        *ppv = static_cast<ITracewellApi*>(self);
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(self);
    else if (IsEqualIID(riid, IID_IObjectSafety))
        *ppv = static_cast<IObjectSafety*>(self);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CTracewellApi::InnerUnknown::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CTracewellApi::InnerUnknown::Release() {
    const ULONG left = --m_refs;
    if (left == 0) delete m_owner;
    return left;
}

STDMETHODIMP CTracewellApi::QueryInterface(REFIID riid, void** ppv) {
    return m_outer->QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) CTracewellApi::AddRef() { return m_outer->AddRef(); }
STDMETHODIMP_(ULONG) CTracewellApi::Release() { return m_outer->Release(); }

// ITracewellApi -----------------------------------------------------------------------------

STDMETHODIMP CTracewellApi::StartLogger(BSTR path) {
    SendLoggerCommand(1, WideToNarrow(path));
    return S_OK;
}

STDMETHODIMP CTracewellApi::StopLogger() {
    SendLoggerCommand(0, "");
    return S_OK;
}

STDMETHODIMP CTracewellApi::LoadSettings(BSTR path, VARIANT_BOOL* Result) {
    if (!Result) return E_POINTER;
    // A file that is not a settings document is reported, and the engine keeps its rules:
    // resending the unchanged document would look like success to the caller.
    TiXmlDocument document;
    if (!ReadSettingsFile(WideToNarrow(path), &document)) {
        *Result = VARIANT_FALSE;
        return S_OK;
    }
    Settings.FromXml(&document);
    Settings.Send();
    *Result = VARIANT_TRUE;
    return S_OK;
}

// IObjectSafety -----------------------------------------------------------------------------

namespace {
bool OwnInterface(REFIID riid) {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
           IsEqualIID(riid, IID_ITracewellApi) || IsEqualIID(riid, IID_IConnectionPointContainer) ||
           IsEqualIID(riid, IID_IObjectSafety);
}
}  // namespace

STDMETHODIMP CTracewellApi::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                                      DWORD* pdwEnabledOptions) {
    if (!pdwSupportedOptions || !pdwEnabledOptions) return E_POINTER;
    *pdwSupportedOptions = 0;
    *pdwEnabledOptions = 0;
    return OwnInterface(riid) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP CTracewellApi::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask,
                                                      DWORD dwEnabledOptions) {
    if (!OwnInterface(riid)) return E_NOINTERFACE;
    // Turning an option off is always possible; turning one on is refused.
    return (dwOptionSetMask & dwEnabledOptions) == 0 ? S_OK : E_FAIL;
}

// HttpReaderEvents --------------------------------------------------------------------------

namespace {
// Keeps the object alive while its events are fired: a sink may release the last reference from
// inside its handler.
class SelfReference final {
public:
    explicit SelfReference(IUnknown* object) : m_object(object) { m_object->AddRef(); }
    ~SelfReference() { m_object->Release(); }
    SelfReference(const SelfReference&) = delete;
    SelfReference& operator=(const SelfReference&) = delete;

private:
    IUnknown* m_object;
};
}  // namespace

void CTracewellApi::OnRequestHeader(uint32_t Id, const std::string& UserName,
                                    const std::string& AppName, int32_t, int32_t IsClient,
                                    const std::string& IpAddr, const std::string& Url,
                                    const std::string& Header, int32_t, int32_t,
                                    const TransactionTimes&) {
    SelfReference keep(m_outer);
    BSTR user = NarrowToBstr(UserName), app = NarrowToBstr(AppName), ip = NarrowToBstr(IpAddr),
         url = NarrowToBstr(Url), header = NarrowToBstr(Header);
    m_events.Fire_OnRequestHeader(Id, user, app, IsClient ? VARIANT_TRUE : VARIANT_FALSE, ip, url,
                                  header);
    for (BSTR s : {user, app, ip, url, header}) SysFreeString(s);
}

void CTracewellApi::OnResponseHeader(uint32_t Id, const std::string& Status,
                                     const std::string& Header, int32_t, int32_t,
                                     const TransactionTimes&) {
    SelfReference keep(m_outer);
    BSTR status = NarrowToBstr(Status), header = NarrowToBstr(Header);
    m_events.Fire_OnResponseHeader(Id, status, header);
    SysFreeString(status);
    SysFreeString(header);
}

void CTracewellApi::OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                           int32_t PacketSize) {
    FirePacket(true, Id, PacketData, PacketSize);
}

void CTracewellApi::OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                            int32_t PacketSize) {
    FirePacket(false, Id, PacketData, PacketSize);
}

void CTracewellApi::FirePacket(bool request, uint32_t Id, const uint8_t* PacketData,
                               int32_t PacketSize) {
    if (PacketSize < 0) return;
    SelfReference keep(m_outer);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(PacketSize));
    if (!array) return;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        if (PacketSize > 0) std::memcpy(data, PacketData, static_cast<size_t>(PacketSize));
        SafeArrayUnaccessData(array);
    }
    VARIANT packet;
    VariantInit(&packet);
    packet.vt = VT_ARRAY | VT_UI1;
    packet.parray = array;
    if (request)
        m_events.Fire_OnRequestContentPacket(Id, &packet, static_cast<ULONG>(PacketSize));
    else
        m_events.Fire_OnResponseContentPacket(Id, &packet, static_cast<ULONG>(PacketSize));
    // A sink that kept the array locked past its event would make this fail; the array is then
    // left to it rather than freed under it.
    VariantClear(&packet);
}
