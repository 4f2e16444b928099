// A C++ client of the automation server against the replay engine in a second process: creation
// by ProgID, events byte for byte, the logger and settings commands, sinks that release the
// object from inside an event, and the single-reader rule across processes.
#include <dlfcn.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "AppSettings.h"
#include "HarReader.h"
#include "LogFolderReader.h"
#include "QVNSharedMem.h"
#include "api_test_support.h"

using namespace apitest;
using testsupport::ReadFile;

namespace {

const char* const kUploadHar = TW_TEST_DATA_DIR "/api/upload.har";

// The server module as the COM runtime loaded it (RTLD_NOLOAD: never loads it here).
HRESULT ServerCanUnloadNow() {
    void* module = dlopen(TW_API_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!module) return E_UNEXPECTED;
    auto fn = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module, "DllCanUnloadNow"));
    HRESULT hr = fn ? fn() : E_UNEXPECTED;
    dlclose(module);
    return hr;
}

// Whether any process is attached as the "data" channel's reader, looked up afresh.
bool DataReaderAttached() {
    HANDLE stop =
        OpenEventA(EVENT_ALL_ACCESS, FALSE, ChannelObjectName(QVN_STOP_EVENT_NAME, "data").c_str());
    if (!stop) return false;
    bool attached = WaitForSingleObject(stop, 0) == WAIT_TIMEOUT;
    CloseHandle(stop);
    return attached;
}

class ApiClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterServer(true));
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // Starts the engine and waits until its objects exist: a process opens the channel objects
    // once, at its first use, so the engine must be up before the first object is created.
    std::unique_ptr<ChildProcess> StartEngine(std::vector<std::string> sources) {
        std::vector<std::string> args{TW_REPLAY_PATH};
        args.insert(args.end(), sources.begin(), sources.end());
        for (const char* a : {"--print", "--stay", "--settings-dir"}) args.push_back(a);
        args.push_back((m_env.root() / "engine").string());
        auto engine = std::make_unique<ChildProcess>(args);
        EXPECT_TRUE(AwaitLine(*engine, "engine: ready"));
        return engine;
    }

    ITracewellApi* Create(HRESULT expected = S_OK) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"Tracewell.Api", &clsid), S_OK);
        ITracewellApi* api = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITracewellApi,
                                   reinterpret_cast<void**>(&api)),
                  expected);
        return api;
    }

    static DWORD Advise(ITracewellApi* api, IDispatch* sink) {
        IConnectionPointContainer* container = nullptr;
        EXPECT_EQ(api->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(&container)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(DIID__ITracewellApiEvents, &point), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        point->Release();
        container->Release();
        return cookie;
    }

    static HRESULT Unadvise(ITracewellApi* api, DWORD cookie) {
        IConnectionPointContainer* container = nullptr;
        EXPECT_EQ(api->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(&container)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(DIID__ITracewellApiEvents, &point), S_OK);
        const HRESULT hr = point->Unadvise(cookie);
        point->Release();
        container->Release();
        return hr;
    }

    PrivateEnvironment m_env{"client"};
};

// An object of the server over the engine looping the upload capture (one transaction with bodies
// of several packets each way).
class ApiClientOnUpload : public ApiClient {
protected:
    void SetUp() override {
        ApiClient::SetUp();
        har = ReadHarFile(kUploadHar);
        ASSERT_TRUE(har.Ok) << har.Error;
        ASSERT_EQ(har.Transactions.at(0).RequestBody.size(), 70000u);
        engine = StartEngine({"--har", kUploadHar, "--loop", "--rate", "10"});
        api = Create();
        ASSERT_NE(api, nullptr);
        // Creating the object switches the engine's logger off.
        ASSERT_TRUE(AwaitLine(*engine, "logger: off"));
    }
    void TearDown() override {
        if (api) api->Release();
        if (engine) {
            engine->Signal(SIGTERM);
            EXPECT_EQ(engine->Wait(), 0);
        }
        ApiClient::TearDown();
    }
    const ReplayTransaction& Upload() const { return har.Transactions.at(0); }

    HarContents har;
    std::unique_ptr<ChildProcess> engine;
    ITracewellApi* api = nullptr;
};

TEST_F(ApiClientOnUpload, EventsArriveByteExactAndReleasingLetsTheModuleGo) {
    const ReplayTransaction& t = Upload();
    EXPECT_EQ(ServerCanUnloadNow(), S_FALSE);

    RecordingSink sink;
    Advise(api, &sink);
    // The first transaction after the advice may have begun before it: take the first one whose
    // request header this sink saw, and wait until its response body is complete.
    ULONG id = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (sink.RequestHeaders.empty()) return false;
        id = sink.RequestHeaders.front().Id;
        return Joined(sink.ResponsePackets, id).size() >= t.ResponseBody.size();
    }));

    const RequestHeaderEvent& rq = sink.RequestHeaders.front();
    EXPECT_EQ(rq.UserName, t.UserName);
    EXPECT_EQ(rq.AppName, t.AppName);
    EXPECT_EQ(rq.IsClient, VARIANT_TRUE);
    EXPECT_EQ(rq.IpAddr, t.IpAddr);
    EXPECT_EQ(rq.Url, t.Url);
    EXPECT_EQ(rq.Header, t.RequestHeader);

    std::vector<size_t> sizes;
    EXPECT_TRUE(Joined(sink.RequestPackets, id, &sizes) == t.RequestBody) << "request body differs";
    EXPECT_EQ(sizes, (std::vector<size_t>{32768, 32768, 4464}));
    sizes.clear();
    EXPECT_TRUE(Joined(sink.ResponsePackets, id, &sizes) == t.ResponseBody)
        << "response body differs";
    EXPECT_EQ(sizes, (std::vector<size_t>{32768, 7232}));
    for (const auto* list : {&sink.RequestPackets, &sink.ResponsePackets})
        for (const PacketEvent& p : *list) {
            EXPECT_TRUE(p.WellFormed);
            EXPECT_EQ(p.Size, p.Bytes.size());
        }
    auto rs = std::find_if(sink.ResponseHeaders.begin(), sink.ResponseHeaders.end(),
                           [&](const ResponseHeaderEvent& e) { return e.Id == id; });
    ASSERT_NE(rs, sink.ResponseHeaders.end());
    EXPECT_EQ(rs->Status, t.Status);
    EXPECT_EQ(rs->Header, t.ResponseHeader);
    // One transaction's events in the engine's order; connection records are not passed on.
    // (Other transactions' events may come in between: the engine serves several at once.)
    std::vector<DISPID> ofId;
    for (size_t i = 0; i < sink.Order.size(); ++i)
        if (sink.OrderIds[i] == id) ofId.push_back(sink.Order[i]);
    EXPECT_EQ(ofId, (std::vector<DISPID>{1, 2, 2, 2, 3, 4, 4}));

    // Releasing lets the sinks and the module go, and the channel with them.
    ASSERT_EQ(std::exchange(api, nullptr)->Release(), 0u);
    EXPECT_EQ(sink.Refs, 1u) << "the object must release its sinks";
    EXPECT_EQ(ServerCanUnloadNow(), S_OK);
    EXPECT_FALSE(DataReaderAttached()) << "the released object must not keep the channel";
}

// The engine writes what it replays into the folder while the logger is on.
TEST_F(ApiClientOnUpload, TheLoggerWritesEveryReplayedTransactionWhole) {
    const ReplayTransaction& t = Upload();
    const fs::path logDir = m_env.root() / "log";
    ASSERT_EQ(api->StartLogger(Bstr(logDir.string()).get()), S_OK);
    ASSERT_TRUE(AwaitLine(*engine, "logger: on " + logDir.string()));
    ASSERT_TRUE(PumpUntil([&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(logDir, ec))
            if (e.path().filename().string().find("_details.txt") != std::string::npos) return true;
        return false;
    }));
    ASSERT_EQ(api->StopLogger(), S_OK);
    ASSERT_TRUE(AwaitLine(*engine, "logger: off"));
    // Every logged transaction is the looped capture's, whole (times are moved when sent).
    LogFolderContents log = ReadLogFolder(logDir);
    ASSERT_TRUE(log.Ok) << log.Error;
    ASSERT_FALSE(log.Transactions.empty());
    for (const ReplayTransaction& logged : log.Transactions) {
        SCOPED_TRACE(logged.Id);
        EXPECT_EQ(logged.Url, t.Url);
        EXPECT_EQ(logged.UserName, t.UserName);
        EXPECT_EQ(logged.AppName, t.AppName);
        EXPECT_EQ(logged.IpAddr, t.IpAddr);
        EXPECT_EQ(logged.RequestHeader, t.RequestHeader);
        EXPECT_TRUE(logged.RequestBody == t.RequestBody) << "request body differs";
        EXPECT_EQ(logged.Status, t.Status);
        EXPECT_EQ(logged.ResponseHeader, t.ResponseHeader);
        EXPECT_TRUE(logged.ResponseBody == t.ResponseBody) << "response body differs";
    }
}

// The document of a settings file reaches the engine, which keeps it as settings.xml; a missing
// file and a file that is not a settings document are reported, and nothing is sent for them.
TEST_F(ApiClientOnUpload, LoadSettingsSendsTheFilesDocumentAndRefusesBadFiles) {
    const std::string settingsFile = TW_TEST_DATA_DIR "/settings/builtin.xml";
    AppSettings expected;
    expected.LoadFromFile(settingsFile);
    ASSERT_FALSE(expected.HttpFilters.empty()) << "the fixture must change the document";
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(api->LoadSettings(Bstr(settingsFile).get(), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    ASSERT_TRUE(AwaitLine(*engine, "settings: end"));
    const fs::path engineSettings = m_env.root() / "engine" / "settings.xml";
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(engineSettings) == expected.ToXmlString(); }));

    fs::path malformed = m_env.root() / "malformed.xml";
    std::ofstream(malformed) << "<TracewellPro><HttpFilter><Rule Name=\"x\"></HttpFilter>";
    fs::path foreign = m_env.root() / "foreign.xml";
    std::ofstream(foreign) << "<?xml version=\"1.0\" ?>\n<Other />\n";
    for (const fs::path& bad : {m_env.root() / "missing.xml", malformed, foreign}) {
        result = VARIANT_TRUE;
        EXPECT_EQ(api->LoadSettings(Bstr(bad.string()).get(), &result), S_OK) << bad;
        EXPECT_EQ(result, VARIANT_FALSE) << bad;
    }
    // The next thing the engine hears is the logger command that follows.
    ASSERT_EQ(api->StopLogger(), S_OK);
    std::vector<std::string> between;
    ASSERT_TRUE(AwaitLine(*engine, "logger: off", nullptr, &between));
    for (const auto& l : between) EXPECT_NE(l.rfind("settings:", 0), 0u) << l;
    EXPECT_EQ(ReadFile(engineSettings), expected.ToXmlString());
}

TEST_F(ApiClient, UnadvisedSinkHearsNothingMore) {
    auto engine = StartEngine({"--har", kUploadHar, "--loop", "--rate", "20"});
    ITracewellApi* api = Create();
    ASSERT_NE(api, nullptr);
    RecordingSink gone, staying;
    const DWORD goneCookie = Advise(api, &gone);
    Advise(api, &staying);
    ASSERT_TRUE(PumpUntil([&] { return !gone.RequestHeaders.empty(); }));
    ASSERT_EQ(Unadvise(api, goneCookie), S_OK);
    EXPECT_EQ(gone.Refs, 1u) << "the object must let the sink go";
    const size_t heard = gone.Order.size();
    // The object still fires: the other sink hears two more transactions begin meanwhile.
    const size_t before = staying.RequestHeaders.size();
    ASSERT_TRUE(PumpUntil([&] { return staying.RequestHeaders.size() >= before + 2; }));
    EXPECT_EQ(gone.Order.size(), heard) << "events reached a sink after its Unadvise";
    EXPECT_EQ(Unadvise(api, goneCookie), CONNECT_E_NOCONNECTION) << "a cookie works once";
    ASSERT_EQ(api->Release(), 0u);
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(), 0);
}

TEST_F(ApiClient, SinkReleasingTheObjectInsideAnEventDoesNotBreakTheFiring) {
    auto engine = StartEngine({"--har", kUploadHar, "--loop", "--rate", "20"});
    ITracewellApi* api = Create();
    ASSERT_NE(api, nullptr);

    RecordingSink releasing, second;
    bool released = false;
    releasing.OnEvent = [&](DISPID) {
        if (!released) {
            released = true;
            api->Release();  // the client's last reference, from inside the event
        }
    };
    Advise(api, &releasing);
    Advise(api, &second);
    ASSERT_TRUE(PumpUntil([&] { return released; }));
    // The firing went on to the second sink with the same event, then the object went away
    // and let both sinks go.
    ASSERT_EQ(second.Order.size(), 1u);
    EXPECT_EQ(second.Order[0], releasing.Order[0]);
    EXPECT_EQ(releasing.Refs, 1u);
    EXPECT_EQ(second.Refs, 1u);
    EXPECT_EQ(ServerCanUnloadNow(), S_OK);

    // A new object in the same process attaches afresh and receives events.
    ITracewellApi* again = Create();
    ASSERT_NE(again, nullptr);
    RecordingSink third;
    Advise(again, &third);
    EXPECT_TRUE(PumpUntil([&] { return third.RequestPackets.size() >= 3; }));
    EXPECT_EQ(again->Release(), 0u);
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(), 0);
}

TEST_F(ApiClient, OnlyOneReaderOnTheMachine) {
    auto engine = StartEngine({"--generate", "4", "--loop", "--rate", "20"});

    // Another process reads the channel: creation fails, and succeeds once it has gone.
    auto console = std::make_unique<ChildProcess>(std::vector<std::string>{TW_CONSOLE_PATH});
    ASSERT_TRUE(PumpUntil([] { return DataReaderAttached(); }));
    EXPECT_EQ(Create(E_FAIL), nullptr);
    console->Signal(SIGTERM);
    console->Wait();
    ASSERT_TRUE(PumpUntil([] { return !DataReaderAttached(); }));

    // While an object lives, the other reader cannot start; after its release it can.
    ITracewellApi* api = Create();
    ASSERT_NE(api, nullptr);
    ITracewellApi* second = Create(E_FAIL);
    EXPECT_EQ(second, nullptr) << "a second object must not steal the first one's events";
    ChildProcess refused({TW_CONSOLE_PATH});
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_EQ(api->Release(), 0u);
    ChildProcess accepted({TW_CONSOLE_PATH});
    EXPECT_FALSE(accepted.ReadLine(30000).empty()) << "the reader after the object got no records";
    accepted.Signal(SIGTERM);
    accepted.Wait();
    ASSERT_TRUE(PumpUntil([] { return !DataReaderAttached(); }));

    // A client process that exits without releasing its object leaves the channel free too.
    ChildProcess client({TW_API_CHILD_PATH});
    EXPECT_EQ(client.ReadLine(30000), "created");
    EXPECT_EQ(client.Wait(), 0);
    ChildProcess after({TW_CONSOLE_PATH});
    EXPECT_FALSE(after.ReadLine(30000).empty()) << "the reader after the client got no records";
    after.Signal(SIGTERM);
    after.Wait();

    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(), 0);
}

// The engine dies in the middle of a transaction while an object reads: the client keeps what it
// got (nothing doubled), an engine started again delivers whole transactions to the same object,
// and releasing the object is not held up by the dead engine.
TEST_F(ApiClient, EngineKilledMidStreamThenRestarted) {
    HarContents har = ReadHarFile(kUploadHar);
    ASSERT_TRUE(har.Ok) << har.Error;
    const ReplayTransaction& t = har.Transactions.at(0);

    auto engine = StartEngine({"--har", kUploadHar, "--loop", "--rate", "50"});
    ITracewellApi* api = Create();
    ASSERT_NE(api, nullptr);
    RecordingSink sink;
    Advise(api, &sink);
    // Killed after the second packet of some request body, so inside a transaction.
    ASSERT_TRUE(PumpUntil([&] {
        if (sink.Order.size() < 2 || sink.Order.back() != DISPID_TRACEWELL_ONREQUESTCONTENTPACKET)
            return false;
        return *(sink.Order.end() - 2) == DISPID_TRACEWELL_ONREQUESTCONTENTPACKET &&
               sink.RequestHeaders.size() >= 2;
    }));
    engine->Kill();
    PumpUntil([] { return false; }, 1);
    std::set<ULONG> ids;
    for (const RequestHeaderEvent& e : sink.RequestHeaders)
        EXPECT_TRUE(ids.insert(e.Id).second) << "request header of " << e.Id << " twice";
    for (ULONG id : ids) {
        const std::string body = Joined(sink.RequestPackets, id);
        EXPECT_EQ(body, t.RequestBody.substr(0, body.size())) << "request body of " << id;
    }

    RecordingSink later;
    Advise(api, &later);
    auto restarted = StartEngine({"--har", kUploadHar, "--loop", "--rate", "50"});
    ULONG id = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (later.RequestHeaders.empty()) return false;
        id = later.RequestHeaders.front().Id;
        return Joined(later.ResponsePackets, id).size() >= t.ResponseBody.size();
    })) << "the object hears nothing from the restarted engine";
    EXPECT_EQ(later.RequestHeaders.front().Header, t.RequestHeader);
    EXPECT_TRUE(Joined(later.RequestPackets, id) == t.RequestBody) << "request body differs";
    EXPECT_TRUE(Joined(later.ResponsePackets, id) == t.ResponseBody) << "response body differs";

    EXPECT_EQ(api->Release(), 0u);
    EXPECT_FALSE(DataReaderAttached());
    restarted->Signal(SIGTERM);
    EXPECT_EQ(restarted->Wait(), 0);
}

}  // namespace

namespace {

// A one-argument late-bound call of the object's dispatch interface, as a script makes it.
HRESULT InvokeWith(IDispatch* dispatch, DISPID id, VARIANT arg, UINT* argErr) {
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, argErr);
    VariantClear(&result);
    return hr;
}

}  // namespace

// Late-bound callers pass what their language has at hand; a path that is a number or a boolean
// is converted to its text, as the automation conversion to a string does, instead of refused.
TEST_F(ApiClient, InvokeConvertsAPathArgumentToText) {
    auto engine = StartEngine({"--generate", "0"});
    ITracewellApi* api = Create();
    ASSERT_NE(api, nullptr);
    LONG number = 2024;
    VARIANT_BOOL flag = VARIANT_TRUE;
    VARIANT inner;
    inner.vt = VT_I8;
    inner.llVal = -9000000000LL;
    const struct {
        const char* What;
        VARTYPE Type;
        void (*Fill)(VARIANT*, LONG*, VARIANT_BOOL*, VARIANT*);
        const char* Text;
    } cases[] = {
        {"int32", VT_I4, [](VARIANT* v, LONG*, VARIANT_BOOL*, VARIANT*) { v->lVal = 42; }, "42"},
        {"negative int16", VT_I2, [](VARIANT* v, LONG*, VARIANT_BOOL*, VARIANT*) { v->iVal = -7; },
         "-7"},
        {"double", VT_R8, [](VARIANT* v, LONG*, VARIANT_BOOL*, VARIANT*) { v->dblVal = 1.5; },
         "1.5"},
        {"unsigned 64", VT_UI8,
         [](VARIANT* v, LONG*, VARIANT_BOOL*, VARIANT*) { v->ullVal = 18446744073709551615ULL; },
         "18446744073709551615"},
        {"int32 by reference", VT_I4 | VT_BYREF,
         [](VARIANT* v, LONG* n, VARIANT_BOOL*, VARIANT*) { v->plVal = n; }, "2024"},
        {"boolean by reference", VT_BOOL | VT_BYREF,
         [](VARIANT* v, LONG*, VARIANT_BOOL* b, VARIANT*) { v->pboolVal = b; }, "-1"},
        {"int64 in a variant reference", VT_VARIANT | VT_BYREF,
         [](VARIANT* v, LONG*, VARIANT_BOOL*, VARIANT* in) { v->pvarVal = in; }, "-9000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = c.Type;
        c.Fill(&arg, &number, &flag, &inner);
        UINT argErr = 99;
        ASSERT_EQ(InvokeWith(api, DISPID_TRACEWELL_STARTLOGGER, arg, &argErr), S_OK);
        std::string line;
        EXPECT_TRUE(AwaitLine(*engine, "logger: on", &line));
        EXPECT_EQ(line, std::string("logger: on ") + c.Text);
        ASSERT_EQ(api->StopLogger(), S_OK);
        EXPECT_TRUE(AwaitLine(*engine, "logger: off"));
    }

    // What has no text is still a type mismatch, named as the first argument, and sends nothing.
    const VARTYPE unconvertible[] = {VT_DISPATCH, VT_ERROR, VT_ARRAY | VT_UI1};
    for (VARTYPE type : unconvertible) {
        SCOPED_TRACE(type);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = type;
        UINT argErr = 99;
        EXPECT_EQ(InvokeWith(api, DISPID_TRACEWELL_STARTLOGGER, arg, &argErr), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(argErr, 0u);
    }
    VARIANT_BOOL result = VARIANT_TRUE;
    VARIANT resultRef;
    resultRef.vt = VT_BOOL | VT_BYREF;
    resultRef.pboolVal = &result;
    VARIANT path;
    path.vt = VT_R4;
    path.fltVal = 0.25f;  // no such file: a converted path reaches the load and is reported
    VARIANT args[2] = {resultRef, path};
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(api->Invoke(DISPID_TRACEWELL_LOADSETTINGS, IID_NULL, 0, DISPATCH_METHOD, &params,
                          nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    ASSERT_EQ(api->StopLogger(), S_OK);
    std::vector<std::string> between;
    ASSERT_TRUE(AwaitLine(*engine, "logger: off", nullptr, &between));
    for (const auto& l : between) EXPECT_EQ(l.rfind("logger: on", 0), std::string::npos) << l;

    EXPECT_EQ(api->Release(), 0u);
    engine->Signal(SIGTERM);
    EXPECT_EQ(engine->Wait(), 0);
}
