#!/usr/bin/env python3
"""A scripting client of TracewellApi, written with ctypes alone: it creates the object by its
ProgID, calls it through IDispatch (names to dispatch ids, then Invoke), finds the events
interface through the connection point container, advises a sink built from ctypes callbacks,
pumps messages, and checks what arrives against the HAR file the replay engine plays."""
import base64
import ctypes as C
import json
import os
import pathlib
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

failures = []
passes = 0


def check(condition, what):
    global passes
    if condition:
        passes += 1
    else:
        failures.append(what)
        print("FAIL:", what, flush=True)


# A private world: registry hives, common application data and kernel-object names.
root = pathlib.Path(tempfile.mkdtemp(prefix="tw-api-script-"))
os.environ["PROGRAMDATA"] = str(root / "programdata")
os.environ["XDG_CONFIG_HOME"] = str(root / "config")
os.environ["TW_KOBJ_NAMESPACE"] = "api-script-%d" % os.getpid()
# A sanitizer runtime preloaded into this interpreter is for it alone: the programs it starts
# carry their own, and a second copy of the runtime in them would refuse to start.
CHILD_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
(root / "programdata").mkdir()
(root / "config").mkdir()

HRESULT = C.c_int32  # LONG is 32 bits, unlike C long on this platform
S_OK = 0


def hr(value):
    return value & 0xFFFFFFFF


class GUID(C.Structure):
    _fields_ = [("Data1", C.c_uint32), ("Data2", C.c_uint16), ("Data3", C.c_uint16),
                ("Data4", C.c_uint8 * 8)]

    def key(self):
        return bytes(self)


def guid(text):
    g = GUID()
    h = text.strip("{}").replace("-", "")
    g.Data1, g.Data2, g.Data3 = int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16)
    for i in range(8):
        g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
    return g


IID_NULL = GUID()
IID_IUnknown = guid("00000000-0000-0000-C000-000000000046")
IID_IDispatch = guid("00020400-0000-0000-C000-000000000046")
IID_IConnectionPointContainer = guid("B196B284-BAB4-101A-B69C-00AA00341D07")


class VARIANT(C.Structure):
    _fields_ = [("vt", C.c_uint16), ("r1", C.c_uint16), ("r2", C.c_uint16), ("r3", C.c_uint16),
                ("val", C.c_uint64), ("val2", C.c_uint64)]


class DISPPARAMS(C.Structure):
    _fields_ = [("rgvarg", C.POINTER(VARIANT)), ("rgdispidNamedArgs", C.c_void_p),
                ("cArgs", C.c_uint), ("cNamedArgs", C.c_uint)]


class SAFEARRAY(C.Structure):
    _fields_ = [("cDims", C.c_uint16), ("fFeatures", C.c_uint16), ("cbElements", C.c_uint32),
                ("cLocks", C.c_uint32), ("pvData", C.c_void_p), ("cElements", C.c_uint32),
                ("lLbound", C.c_int32)]


VT_BOOL, VT_BSTR, VT_UI4, VT_VARIANT, VT_UI1 = 11, 8, 19, 12, 17
VT_ARRAY, VT_BYREF = 0x2000, 0x4000

plat = C.CDLL(os.environ["TW_PLATFORM_LIB"])
plat.SysAllocString.restype = C.c_void_p
plat.SysAllocString.argtypes = [C.c_char_p]
plat.SysFreeString.argtypes = [C.c_void_p]
plat.CoInitializeEx.restype = HRESULT
plat.CLSIDFromProgID.restype = HRESULT
plat.CoCreateInstance.restype = HRESULT
plat.CoCreateInstance.argtypes = [C.POINTER(GUID), C.c_void_p, C.c_uint32, C.POINTER(GUID),
                                  C.POINTER(C.c_void_p)]
plat.PeekMessageA.argtypes = [C.c_void_p, C.c_void_p, C.c_uint, C.c_uint, C.c_uint]
plat.DispatchMessageA.argtypes = [C.c_void_p]
plat.DispatchMessageA.restype = C.c_ssize_t


def wide(text):
    return text.encode("utf-16-le") + b"\0\0"


def bstr(text):
    return plat.SysAllocString(wide(text))


def read_bstr(pointer):
    if not pointer:
        return ""
    size = C.c_uint32.from_address(pointer - 4).value  # the byte count in front of the text
    return C.string_at(pointer, size).decode("utf-16-le")


def vcall(obj, index, restype, argtypes, *args):
    """Calls entry `index` of the object's virtual table."""
    table = C.cast(C.c_void_p(obj), C.POINTER(C.POINTER(C.c_void_p)))[0]
    return C.CFUNCTYPE(restype, C.c_void_p, *argtypes)(table[index])(obj, *args)


def query(obj, iid):
    out = C.c_void_p()
    result = vcall(obj, 0, HRESULT, [C.POINTER(GUID), C.POINTER(C.c_void_p)], C.byref(iid),
                   C.byref(out))
    return result, out.value


def release(obj):
    return vcall(obj, 2, C.c_uint32, [])


def dispid_of(obj, name):
    names = (C.c_char_p * 1)(wide(name))
    dispid = C.c_int32(-1)
    result = vcall(obj, 5, HRESULT, [C.POINTER(GUID), C.c_void_p, C.c_uint, C.c_uint32,
                                     C.POINTER(C.c_int32)],
                   C.byref(IID_NULL), names, 1, 0x400, C.byref(dispid))
    return result, dispid.value


def invoke(obj, dispid, *strings):
    """A method call with string arguments, as a script engine makes it; returns the HRESULT and
    the result variant."""
    args = (VARIANT * max(len(strings), 1))()
    owned = []
    for i, s in enumerate(reversed(strings)):  # the last argument first
        args[i].vt = VT_BSTR
        args[i].val = bstr(s)
        owned.append(args[i].val)
    params = DISPPARAMS(args, None, len(strings), 0)
    result = VARIANT()
    code = vcall(obj, 6, HRESULT, [C.c_int32, C.POINTER(GUID), C.c_uint32, C.c_uint16,
                                   C.POINTER(DISPPARAMS), C.POINTER(VARIANT), C.c_void_p,
                                   C.c_void_p],
                 dispid, C.byref(IID_NULL), 0x400, 1, C.byref(params), C.byref(result), None, None)
    for p in owned:
        plat.SysFreeString(p)
    return code, result


def pump():
    msg = C.create_string_buffer(64)
    while plat.PeekMessageA(msg, None, 0, 0, 1):
        plat.DispatchMessageA(msg)


def die_with_parent():
    # A script that dies must not leave the engine holding the test runner's output open.
    C.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


# The engine, a real second process; its lines are read on a thread.
def start_engine(har):
    engine = subprocess.Popen(
        [os.environ["TW_REPLAY_PATH"], "--har", har, "--loop", "--rate", "10", "--print", "--stay",
         "--settings-dir", str(root / "engine")], env=CHILD_ENV, stdout=subprocess.PIPE,
        text=True, errors="replace", preexec_fn=die_with_parent)
    lines = queue.Queue()

    def reader():
        for line in engine.stdout:
            lines.put(line.rstrip("\n"))

    threading.Thread(target=reader, daemon=True).start()
    return engine, lines


def await_line(lines, prefix, seconds=60, skipped=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        try:
            line = lines.get(timeout=0.005)
        except queue.Empty:
            continue
        if line.startswith(prefix):
            return line
        if skipped is not None:
            skipped.append(line)
    return None


def pump_until(done, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        if done():
            return True
        time.sleep(0.001)
    return False


# --- the sink: IDispatch from ctypes callbacks ------------------------------------------------
class Sink:
    def __init__(self, events_iid):
        self.events_iid = events_iid.key()
        self.refs = 1
        self.events = []  # (dispid, arguments in declaration order)
        QI = C.CFUNCTYPE(HRESULT, C.c_void_p, C.POINTER(GUID), C.POINTER(C.c_void_p))
        REF = C.CFUNCTYPE(C.c_uint32, C.c_void_p)
        COUNT = C.CFUNCTYPE(HRESULT, C.c_void_p, C.POINTER(C.c_uint))
        INFO = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_uint, C.c_uint32, C.c_void_p)
        NAMES = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_void_p, C.c_void_p, C.c_uint, C.c_uint32,
                            C.c_void_p)
        INVOKE = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_int32, C.c_void_p, C.c_uint32, C.c_uint16,
                             C.POINTER(DISPPARAMS), C.c_void_p, C.c_void_p, C.c_void_p)
        self.functions = [QI(self.query), REF(self.add_ref), REF(self.release),
                          COUNT(lambda this, n: 0x80004001), INFO(lambda *a: 0x80004001),
                          NAMES(lambda *a: 0x80004001), INVOKE(self.invoke)]
        self.table = (C.c_void_p * 7)(*[C.cast(f, C.c_void_p) for f in self.functions])
        self.object = (C.c_void_p * 1)(C.cast(self.table, C.c_void_p))

    @property
    def pointer(self):
        return C.cast(self.object, C.c_void_p).value

    def query(self, this, riid, out):
        if bytes(riid.contents) in (IID_IUnknown.key(), IID_IDispatch.key(), self.events_iid):
            out[0] = this
            self.refs += 1
            return S_OK
        out[0] = None
        return 0x80004002 - (1 << 32)

    def add_ref(self, this):
        self.refs += 1
        return self.refs

    def release(self, this):
        self.refs -= 1
        return self.refs

    def invoke(self, this, dispid, riid, lcid, flags, params, result, excep, argerr):
        p = params.contents
        args = [p.rgvarg[i] for i in range(p.cArgs)][::-1]  # declaration order
        values = []
        for a in args:
            if a.vt == VT_UI4:
                values.append(a.val & 0xFFFFFFFF)
            elif a.vt == VT_BSTR:
                values.append(read_bstr(a.val))
            elif a.vt == VT_BOOL:
                values.append(C.c_int16(a.val & 0xFFFF).value)
            elif a.vt == VT_VARIANT | VT_BYREF:
                inner = VARIANT.from_address(a.val)
                if inner.vt == VT_ARRAY | VT_UI1:
                    sa = SAFEARRAY.from_address(inner.val)
                    ok = sa.cDims == 1 and sa.lLbound == 0
                    values.append(C.string_at(sa.pvData, sa.cElements) if ok else None)
                else:
                    values.append(None)
            else:
                values.append(("unexpected vt", a.vt))
        self.events.append((dispid, values))
        return S_OK


def main():
    har_path = os.environ["TW_UPLOAD_HAR"]
    entry = json.loads(pathlib.Path(har_path).read_text())["log"]["entries"][0]
    request_body = base64.b64decode(entry["request"]["postData"]["text"])
    response_body = base64.b64decode(entry["response"]["content"]["text"])

    subprocess.run([os.environ["TW_REGTOOL_PATH"], "register", "--user",
                    os.environ["TW_API_SERVER_PATH"]], check=True, stdout=subprocess.DEVNULL,
                   env=CHILD_ENV)
    engine, lines = start_engine(har_path)
    check(await_line(lines, "engine: ready") is not None, "the engine starts")

    check(plat.CoInitializeEx(None, 2) == S_OK, "CoInitializeEx")
    clsid = GUID()
    check(plat.CLSIDFromProgID(wide("Tracewell.Api"), C.byref(clsid)) == S_OK, "CLSIDFromProgID")
    obj = C.c_void_p()
    check(plat.CoCreateInstance(C.byref(clsid), None, 1, C.byref(IID_IDispatch),
                                C.byref(obj)) == S_OK, "CoCreateInstance by ProgID")
    obj = obj.value
    check(await_line(lines, "logger: off") is not None, "creation switches the logger off")

    # The events interface, found as a script host finds it: through the container's points.
    code, container = query(obj, IID_IConnectionPointContainer)
    check(code == S_OK, "IConnectionPointContainer")
    enum = C.c_void_p()
    check(vcall(container, 3, HRESULT, [C.POINTER(C.c_void_p)], C.byref(enum)) == S_OK,
          "EnumConnectionPoints")
    point = C.c_void_p()
    fetched = C.c_uint32()
    check(vcall(enum.value, 3, HRESULT, [C.c_uint32, C.POINTER(C.c_void_p), C.POINTER(C.c_uint32)],
                1, C.byref(point), C.byref(fetched)) == S_OK and fetched.value == 1,
          "one connection point")
    events_iid = GUID()
    check(vcall(point.value, 3, HRESULT, [C.POINTER(GUID)], C.byref(events_iid)) == S_OK,
          "GetConnectionInterface")
    sink = Sink(events_iid)
    cookie = C.c_uint32()
    check(vcall(point.value, 5, HRESULT, [C.c_void_p, C.POINTER(C.c_uint32)], sink.pointer,
                C.byref(cookie)) == S_OK, "Advise")

    def transaction():
        """The first transaction whose request header the sink saw, once its response is whole."""
        heads = [v for d, v in sink.events if d == 1]
        if not heads:
            return None
        tid = heads[0][0]
        mine = [(d, v) for d, v in sink.events if v and v[0] == tid]
        if sum(len(v[1] or b"") for d, v in mine if d == 4) < len(response_body):
            return None
        return tid, heads[0], mine

    check(pump_until(lambda: transaction() is not None), "a whole transaction arrives")
    found = transaction()
    if found:
        tid, head, mine = found
        _, user, app, is_client, ip, url, header = head
        check(url == entry["request"]["url"], "the request URL")
        check(app == "uploader.exe" and user == "user", "user and application names")
        check(is_client == -1, "IsClient is VARIANT_TRUE")
        check(ip == "127.0.0.1:80", "the remote address")
        check(header.startswith("POST /files/blob?name=a%20b HTTP/1.1\r\n"), "the request header")
        requests = [v for d, v in mine if d == 2]
        check([len(v[1]) for v in requests] == [32768, 32768, 4464], "three request packets")
        check(all(v[2] == len(v[1]) for v in requests), "PacketSize matches the array")
        check(b"".join(v[1] for v in requests) == request_body, "the request body byte for byte")
        status = [v for d, v in mine if d == 3][0]
        check(status[1] == "201" and status[2].startswith("HTTP/1.1 201 Created\r\n"),
              "the response header")
        responses = [v for d, v in mine if d == 4]
        check(b"".join(v[1] for v in responses) == response_body, "the response body byte for byte")

    # Methods by name.
    code, unknown = dispid_of(obj, "NoSuchMethod")
    check(hr(code) == 0x80020006, "an unknown name is DISP_E_UNKNOWNNAME")
    code, start = dispid_of(obj, "startlogger")
    check(code == S_OK and start == 1,
          "names are found without regard to case (%x, %d)" % (hr(code), start))
    _, stop = dispid_of(obj, "StopLogger")
    _, load = dispid_of(obj, "LoadSettings")

    log_dir = root / "log"
    code, _ = invoke(obj, start, str(log_dir))
    check(code == S_OK, "StartLogger")
    check(await_line(lines, "logger: on " + str(log_dir)) is not None, "the logger goes on")
    check(pump_until(lambda: log_dir.is_dir() and any(
        p.name.endswith("_details.txt") for p in log_dir.iterdir())), "the engine writes a log")
    code, _ = invoke(obj, stop)
    check(code == S_OK and await_line(lines, "logger: off") is not None, "StopLogger")

    settings = pathlib.Path(har_path).parent.parent / "settings" / "builtin.xml"
    engine_settings = root / "engine" / "settings.xml"
    document = settings.read_bytes()
    check(not engine_settings.exists() or engine_settings.read_bytes() != document,
          "the engine's settings.xml differs from the file before the load")
    code, result = invoke(obj, load, str(settings))
    check(code == S_OK and result.vt == VT_BOOL and (result.val & 0xFFFF) == 0xFFFF,
          "LoadSettings of a settings file returns true")
    check(await_line(lines, "settings: end") is not None, "the document reaches the engine")
    # The file is the built-in document as the program prints it, so the engine keeps its bytes.
    check(pump_until(lambda: engine_settings.exists() and engine_settings.read_bytes() == document),
          "the engine keeps the loaded document as settings.xml")
    code, result = invoke(obj, load, str(root / "missing.xml"))
    check(code == S_OK and result.vt == VT_BOOL and (result.val & 0xFFFF) == 0,
          "LoadSettings of a missing file returns false")
    code, _ = invoke(obj, load)
    check(hr(code) == 0x8002000E, "a missing argument is DISP_E_BADPARAMCOUNT")

    check(vcall(point.value, 6, HRESULT, [C.c_uint32], cookie.value) == S_OK, "Unadvise")
    check(sink.refs == 1, "the object let the sink go")
    # Nothing reaches it afterwards, while a sink advised now hears the next transactions begin.
    heard = len(sink.events)
    other = Sink(events_iid)
    other_cookie = C.c_uint32()
    check(vcall(point.value, 5, HRESULT, [C.c_void_p, C.POINTER(C.c_uint32)], other.pointer,
                C.byref(other_cookie)) == S_OK, "Advise a second sink")
    check(pump_until(lambda: len([d for d, v in other.events if d == 1]) >= 2),
          "the second sink hears two transactions")
    check(len(sink.events) == heard, "no event after Unadvise (%d more)" % (len(sink.events) - heard))
    check(vcall(point.value, 6, HRESULT, [C.c_uint32], other_cookie.value) == S_OK,
          "Unadvise the second sink")
    release(point.value)
    release(enum.value)
    release(container)
    check(release(obj) == 0, "the last reference ends the object")
    plat.CoUninitialize()

    engine.send_signal(signal.SIGTERM)
    check(engine.wait(timeout=60) == 0, "the engine ends cleanly")


try:
    main()
finally:
    shutil.rmtree(root, ignore_errors=True)
    # The objects this process never closed (the settings writer lives as long as it does) would
    # stay in its namespace, which nobody opens again: swept as every test program sweeps its own.
    if os.environ.get("TW_KOBJ_SWEEP_PATH"):
        subprocess.run([os.environ["TW_KOBJ_SWEEP_PATH"], str(os.getpid())], env=CHILD_ENV,
                       stdout=subprocess.DEVNULL, check=False)
print("%d passed, %d failed" % (passes, len(failures)))
sys.exit(1 if failures else 0)
