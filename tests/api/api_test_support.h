// Shared helpers of the automation-server tests: a private environment per test (registry hives,
// common application data, kernel-object namespace), engine output, message pumping, and a sink
// that records every event.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "TracewellApi.h"
#include "tw_com.h"
#include "tw_winuser.h"

namespace apitest {

namespace fs = std::filesystem;

// Points every machine-wide and per-user location at a fresh temporary folder, so that a test
// never reads or writes the real machine's registry or settings, and tests running side by
// side never meet.
class PrivateEnvironment final {
public:
    explicit PrivateEnvironment(const std::string& tag) {
        std::string pattern = (fs::temp_directory_path() / ("tw-api-" + tag + "-XXXXXX")).string();
        m_root = mkdtemp(pattern.data());
        setenv("PROGRAMDATA", (m_root / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        setenv("TW_KOBJ_NAMESPACE", ("api-" + tag + "-" + std::to_string(getpid())).c_str(), 1);
        fs::create_directories(m_root / "programdata");
        fs::create_directories(m_root / "config");
    }
    ~PrivateEnvironment() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    PrivateEnvironment(const PrivateEnvironment&) = delete;
    PrivateEnvironment& operator=(const PrivateEnvironment&) = delete;

    const fs::path& root() const { return m_root; }
    fs::path MachineHive() const {
        return m_root / "programdata" / "Tracewell" / "registry" / "machine.hive";
    }
    fs::path UserHive() const { return m_root / "config" / "Tracewell" / "registry" / "user.hive"; }

private:
    fs::path m_root;
};

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string Narrow(BSTR b) {
    if (!b) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, b, static_cast<int>(SysStringLen(b)), out.data(), n,
                            nullptr, nullptr);
    return out;
}

// An owned BSTR.
class Bstr final {
public:
    explicit Bstr(const std::string& s) : m_b(SysAllocString(Wide(s).c_str())) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Reads engine lines, pumping this thread's messages meanwhile, until one starts with `prefix`.
// The engine may wait for this thread (its records are handed over here), so it must pump.
// The lines passed over are collected in *skipped when given.
inline bool AwaitLine(ChildProcess& engine, const std::string& prefix, std::string* line = nullptr,
                      std::vector<std::string>* skipped = nullptr) {
    testsupport::AwaitOptions options;
    options.pump = PumpMessages;
    options.skipped = skipped;
    return testsupport::AwaitLine(engine, prefix, line, options);
}

// Pumps until `done` holds or the bound runs out.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        PumpMessages();
        if (done()) return true;
        usleep(1000);
    }
    return false;
}

struct RequestHeaderEvent {
    ULONG Id;
    std::string UserName, AppName;
    VARIANT_BOOL IsClient;
    std::string IpAddr, Url, Header;
};
struct ResponseHeaderEvent {
    ULONG Id;
    std::string Status, Header;
};
struct PacketEvent {
    ULONG Id;
    std::string Bytes;  // the array's contents
    ULONG Size;         // the PacketSize argument
    bool WellFormed;    // a VT_VARIANT reference to a one-dimensional VT_UI1 array from 0
};

// A sink as a C++ client writes it: IDispatch answering for the events interface.
class RecordingSink final : public IDispatch {
public:
    std::vector<RequestHeaderEvent> RequestHeaders;
    std::vector<ResponseHeaderEvent> ResponseHeaders;
    std::vector<PacketEvent> RequestPackets, ResponsePackets;
    std::vector<DISPID> Order;            // every event's dispid, in arrival order
    std::vector<ULONG> OrderIds;          // and the transaction id it carried
    std::function<void(DISPID)> OnEvent;  // runs after an event is recorded
    ULONG Refs = 1;                       // the test's own reference

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID__ITracewellApiEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++Refs; }
    STDMETHOD_(ULONG, Release)() override { return --Refs; }  // lives on the test's stack
    STDMETHOD(GetTypeInfoCount)(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(p->cNamedArgs, 0u);
        VARIANT* a = p->rgvarg;
        auto ui4 = [&](UINT i) {
            EXPECT_EQ(a[i].vt, VT_UI4);
            return a[i].ulVal;
        };
        auto str = [&](UINT i) {
            EXPECT_EQ(a[i].vt, VT_BSTR);
            return Narrow(a[i].bstrVal);
        };
        switch (id) {
            case DISPID_TRACEWELL_ONREQUESTHEADER:
                EXPECT_EQ(p->cArgs, 7u);
                EXPECT_EQ(a[3].vt, VT_BOOL);
                RequestHeaders.push_back(
                    {ui4(6), str(5), str(4), a[3].boolVal, str(2), str(1), str(0)});
                break;
            case DISPID_TRACEWELL_ONRESPONSEHEADER:
                EXPECT_EQ(p->cArgs, 3u);
                ResponseHeaders.push_back({ui4(2), str(1), str(0)});
                break;
            case DISPID_TRACEWELL_ONREQUESTCONTENTPACKET:
            case DISPID_TRACEWELL_ONRESPONSECONTENTPACKET: {
                EXPECT_EQ(p->cArgs, 3u);
                PacketEvent e{ui4(2), {}, ui4(0), false};
                const VARIANT* ref = a[1].vt == (VT_VARIANT | VT_BYREF) ? a[1].pvarVal : nullptr;
                if (ref && ref->vt == (VT_ARRAY | VT_UI1) && SafeArrayGetDim(ref->parray) == 1) {
                    LONG lo = -1, hi = -2;
                    SafeArrayGetLBound(ref->parray, 1, &lo);
                    SafeArrayGetUBound(ref->parray, 1, &hi);
                    void* data = nullptr;
                    if (lo == 0 && SUCCEEDED(SafeArrayAccessData(ref->parray, &data))) {
                        e.Bytes.assign(static_cast<const char*>(data), size_t(hi - lo + 1));
                        SafeArrayUnaccessData(ref->parray);
                        e.WellFormed = true;
                    }
                }
                (id == DISPID_TRACEWELL_ONREQUESTCONTENTPACKET ? RequestPackets : ResponsePackets)
                    .push_back(e);
                break;
            }
            default:
                ADD_FAILURE() << "unknown event " << id;
        }
        Order.push_back(id);
        // Every event carries the transaction id as its first argument, the last in rgvarg.
        OrderIds.push_back(p->cArgs > 0 && a[p->cArgs - 1].vt == VT_UI4 ? a[p->cArgs - 1].ulVal : 0);
        if (OnEvent) OnEvent(id);
        return S_OK;
    }
};

// The body of transaction `id` put together from its packets.
inline std::string Joined(const std::vector<PacketEvent>& packets, ULONG id,
                          std::vector<size_t>* sizes = nullptr) {
    std::string all;
    for (const auto& p : packets) {
        if (p.Id != id) continue;
        all += p.Bytes;
        if (sizes) sizes->push_back(p.Bytes.size());
    }
    return all;
}

// Registers the server through the registration tool (a real second process), as an installer
// would; true on success.
inline bool RegisterServer(bool perUser, bool doRegister = true) {
    std::vector<std::string> args{TW_REGTOOL_PATH, doRegister ? "register" : "unregister"};
    if (perUser) args.push_back("--user");
    args.push_back(TW_API_SERVER_PATH);
    ChildProcess tool(args);
    return tool.started() && tool.Wait() == 0;
}

}  // namespace apitest
