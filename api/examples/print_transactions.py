#!/usr/bin/env python3
"""Prints every HTTP transaction that Tracewell's capture engine sees, as it happens.

A TracewellApi client in Python with ctypes alone: it creates the automation object by its
ProgID "Tracewell.Api", advises an events sink on the object's connection point, pumps the
thread's messages (the events are delivered there) and prints one line per transaction when its
response header arrives:

    ID  STATUS  APPLICATION  USER  METHOD URL  (request bytes so far)

Usage: print_transactions.py [--count N] [--seconds S]

  --count N     end after N transactions (default: run until interrupted)
  --seconds S   end after S seconds

The server must be registered (the Debian package registers it for the machine; after
`cmake --install`, run `tw_regtool register --user PREFIX/lib/tracewell/libTracewellApi.so`).
Only one reader takes the traffic at a time: the object cannot be made while TracewellUI runs.
TRACEWELL_LIBDIR names the folder of libtwplatform.so when it is not found by itself.
"""
import argparse
import ctypes as C
import os
import pathlib
import select
import sys
import time

HRESULT = C.c_int32  # LONG is 32 bits, unlike C long on this platform
S_OK = 0
E_FAIL = 0x80004005
E_ACCESSDENIED = 0x80070005
REGDB_E_CLASSNOTREG = 0x80040154
CO_E_CLASSSTRING = 0x800401F3
CLSCTX_INPROC_SERVER = 1
COINIT_APARTMENTTHREADED = 2
PM_REMOVE = 1


class GUID(C.Structure):
    _fields_ = [("Data1", C.c_uint32), ("Data2", C.c_uint16), ("Data3", C.c_uint16),
                ("Data4", C.c_uint8 * 8)]


def guid(text):
    g = GUID()
    h = text.replace("-", "")
    g.Data1, g.Data2, g.Data3 = int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16)
    for i in range(8):
        g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
    return g


IID_NULL = GUID()
IID_IUnknown = guid("00000000-0000-0000-C000-000000000046")
IID_IDispatch = guid("00020400-0000-0000-C000-000000000046")
IID_IConnectionPointContainer = guid("B196B284-BAB4-101A-B69C-00AA00341D07")
# _ITracewellApiEvents, as in TracewellApi.h (DIID__ITracewellApiEvents).
DIID_EVENTS = guid("2BD64F8E-BAA2-4787-8170-F229EEE3133D")

# The events' dispatch ids.
ON_REQUEST_HEADER, ON_REQUEST_CONTENT, ON_RESPONSE_HEADER, ON_RESPONSE_CONTENT = 1, 2, 3, 4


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


def load_platform():
    """libtwplatform.so, the COM runtime the server and its clients share."""
    here = pathlib.Path(__file__).resolve().parent
    folders = []
    if os.environ.get("TRACEWELL_LIBDIR"):
        folders.append(pathlib.Path(os.environ["TRACEWELL_LIBDIR"]))
    # PREFIX/share/doc/tracewell/examples -> PREFIX/lib/tracewell, then the usual prefixes.
    folders += [here.parents[3] / "lib" / "tracewell" if len(here.parents) > 3 else here,
                pathlib.Path("/usr/lib/tracewell"), pathlib.Path("/usr/local/lib/tracewell")]
    for folder in folders:
        library = folder / "libtwplatform.so"
        if library.is_file():
            return C.CDLL(str(library))
    sys.exit("print_transactions: libtwplatform.so not found in %s; set TRACEWELL_LIBDIR"
             % ", ".join(str(f) for f in folders))


plat = load_platform()
plat.SysAllocString.restype = C.c_void_p
plat.SysAllocString.argtypes = [C.c_char_p]
plat.CoInitializeEx.restype = HRESULT
plat.CoInitializeEx.argtypes = [C.c_void_p, C.c_uint32]
plat.CLSIDFromProgID.restype = HRESULT
plat.CLSIDFromProgID.argtypes = [C.c_char_p, C.POINTER(GUID)]
plat.CoCreateInstance.restype = HRESULT
plat.CoCreateInstance.argtypes = [C.POINTER(GUID), C.c_void_p, C.c_uint32, C.POINTER(GUID),
                                  C.POINTER(C.c_void_p)]
plat.PeekMessageA.argtypes = [C.c_void_p, C.c_void_p, C.c_uint, C.c_uint, C.c_uint]
plat.DispatchMessageA.argtypes = [C.c_void_p]
plat.DispatchMessageA.restype = C.c_ssize_t
plat.TwGetThreadQueueWakeFd.restype = C.c_int


def wide(text):
    """A NUL-terminated UTF-16 string, as the COM calls take names."""
    return text.encode("utf-16-le") + b"\0\0"


def read_bstr(pointer):
    if not pointer:
        return ""
    size = C.c_uint32.from_address(pointer - 4).value  # the byte count in front of the text
    return C.string_at(pointer, size).decode("utf-16-le", errors="replace")


def vcall(obj, index, restype, argtypes, *args):
    """Calls entry `index` of a COM object's virtual table."""
    table = C.cast(C.c_void_p(obj), C.POINTER(C.POINTER(C.c_void_p)))[0]
    return C.CFUNCTYPE(restype, C.c_void_p, *argtypes)(table[index])(obj, *args)


def release(obj):
    return vcall(obj, 2, C.c_uint32, [])


def unsigned(code):
    return code & 0xFFFFFFFF


class EventsSink:
    """An IDispatch made of ctypes callbacks; the object calls its Invoke for each event."""

    def __init__(self, on_event):
        self.on_event = on_event
        self.refs = 1
        qi = C.CFUNCTYPE(HRESULT, C.c_void_p, C.POINTER(GUID), C.POINTER(C.c_void_p))
        ref = C.CFUNCTYPE(C.c_uint32, C.c_void_p)
        count = C.CFUNCTYPE(HRESULT, C.c_void_p, C.POINTER(C.c_uint))
        info = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_uint, C.c_uint32, C.c_void_p)
        names = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_void_p, C.c_void_p, C.c_uint, C.c_uint32,
                            C.c_void_p)
        invoke = C.CFUNCTYPE(HRESULT, C.c_void_p, C.c_int32, C.c_void_p, C.c_uint32, C.c_uint16,
                             C.POINTER(DISPPARAMS), C.c_void_p, C.c_void_p, C.c_void_p)
        not_implemented = 0x80004001 - (1 << 32)
        # Kept as members: ctypes frees a callback whose Python object is gone.
        self.functions = [qi(self.query), ref(self.add_ref), ref(self.release),
                          count(lambda this, n: not_implemented),
                          info(lambda *a: not_implemented), names(lambda *a: not_implemented),
                          invoke(self.invoke)]
        self.table = (C.c_void_p * 7)(*[C.cast(f, C.c_void_p) for f in self.functions])
        self.object = (C.c_void_p * 1)(C.cast(self.table, C.c_void_p))

    @property
    def pointer(self):
        return C.cast(self.object, C.c_void_p).value

    def query(self, this, riid, out):
        if bytes(riid.contents) in (bytes(IID_IUnknown), bytes(IID_IDispatch), bytes(DIID_EVENTS)):
            out[0] = this
            self.refs += 1
            return S_OK
        out[0] = None
        return 0x80004002 - (1 << 32)  # E_NOINTERFACE

    def add_ref(self, this):
        self.refs += 1
        return self.refs

    def release(self, this):
        self.refs -= 1
        return self.refs

    def invoke(self, this, dispid, riid, lcid, flags, params, result, excep, argerr):
        p = params.contents
        values = []
        for a in [p.rgvarg[i] for i in range(p.cArgs)][::-1]:  # declaration order
            if a.vt == VT_UI4:
                values.append(a.val & 0xFFFFFFFF)
            elif a.vt == VT_BSTR:
                values.append(read_bstr(a.val))
            elif a.vt == VT_BOOL:
                values.append((a.val & 0xFFFF) != 0)
            elif a.vt == VT_VARIANT | VT_BYREF:
                # A packet: a byte array freed when the event returns, so copied here.
                inner = VARIANT.from_address(a.val)
                packet = b""
                if inner.vt == VT_ARRAY | VT_UI1 and inner.val:
                    sa = SAFEARRAY.from_address(inner.val)
                    packet = C.string_at(sa.pvData, sa.cElements) if sa.cElements else b""
                values.append(packet)
            else:
                values.append(None)
        try:
            self.on_event(dispid, values)
        except Exception as error:  # an exception must not cross into the server
            print("print_transactions: %s" % error, file=sys.stderr)
        return S_OK


class Printer:
    """Keeps each transaction's request until its response header comes, then prints it."""

    def __init__(self):
        self.requests = {}
        self.printed = 0

    def on_event(self, dispid, args):
        if dispid == ON_REQUEST_HEADER:
            tid, user, app, is_client, ip, url, header = args
            method = header.split(" ", 1)[0] if header else ""
            self.requests[tid] = [user, app, method, url, 0]
        elif dispid == ON_REQUEST_CONTENT:
            tid, packet, size = args
            if tid in self.requests:
                self.requests[tid][4] += size
        elif dispid == ON_RESPONSE_HEADER:
            tid, status, header = args
            user, app, method, url, sent = self.requests.pop(tid, ["", "", "", "", 0])
            print("%6d  %-3s  %-12s  %-8s  %s %s  (%d bytes sent)"
                  % (tid, status, app, user, method, url, sent), flush=True)
            self.printed += 1


def connection_point(obj):
    container = C.c_void_p()
    code = vcall(obj, 0, HRESULT, [C.POINTER(GUID), C.POINTER(C.c_void_p)],
                 C.byref(IID_IConnectionPointContainer), C.byref(container))
    if code != S_OK:
        sys.exit("print_transactions: the object has no connection points (0x%08X)"
                 % unsigned(code))
    point = C.c_void_p()
    code = vcall(container.value, 4, HRESULT, [C.POINTER(GUID), C.POINTER(C.c_void_p)],
                 C.byref(DIID_EVENTS), C.byref(point))
    release(container.value)
    if code != S_OK:
        sys.exit("print_transactions: the object has no events interface (0x%08X)"
                 % unsigned(code))
    return point.value


def create_object():
    clsid = GUID()
    code = unsigned(plat.CLSIDFromProgID(wide("Tracewell.Api"), C.byref(clsid)))
    if code != S_OK:
        sys.exit("print_transactions: Tracewell.Api is not registered (0x%08X). Register it with\n"
                 "  tw_regtool register --user PREFIX/lib/tracewell/libTracewellApi.so" % code)
    obj = C.c_void_p()
    code = unsigned(plat.CoCreateInstance(C.byref(clsid), None, CLSCTX_INPROC_SERVER,
                                          C.byref(IID_IDispatch), C.byref(obj)))
    if code == E_FAIL:
        sys.exit("print_transactions: another reader takes the traffic (TracewellUI or another "
                 "script); end it first")
    if code == E_ACCESSDENIED:
        sys.exit("print_transactions: the capture engine's channel belongs to another user")
    if code != S_OK:
        sys.exit("print_transactions: the object could not be made (0x%08X)" % code)
    return obj.value


def main():
    parser = argparse.ArgumentParser(description="Prints the transactions Tracewell sees.")
    parser.add_argument("--count", type=int, default=0, help="end after N transactions")
    parser.add_argument("--seconds", type=float, default=0, help="end after S seconds")
    options = parser.parse_args()

    if unsigned(plat.CoInitializeEx(None, COINIT_APARTMENTTHREADED)) & 0x80000000:
        sys.exit("print_transactions: CoInitializeEx failed")
    obj = create_object()
    point = connection_point(obj)
    printer = Printer()
    sink = EventsSink(printer.on_event)
    cookie = C.c_uint32()
    code = vcall(point, 5, HRESULT, [C.c_void_p, C.POINTER(C.c_uint32)], sink.pointer,
                 C.byref(cookie))
    if code != S_OK:
        sys.exit("print_transactions: Advise failed (0x%08X)" % unsigned(code))

    # Events arrive while this thread handles its messages; the descriptor wakes it for them.
    wake = plat.TwGetThreadQueueWakeFd()
    message = C.create_string_buffer(64)
    deadline = time.monotonic() + options.seconds if options.seconds > 0 else None
    try:
        while not (options.count and printer.printed >= options.count):
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                break
            select.select([wake], [], [], min(left, 0.5) if left is not None else 0.5)
            while plat.PeekMessageA(message, None, 0, 0, PM_REMOVE):
                plat.DispatchMessageA(message)
                if options.count and printer.printed >= options.count:
                    break
    except KeyboardInterrupt:
        pass
    vcall(point, 6, HRESULT, [C.c_uint32], cookie.value)  # Unadvise
    release(point)
    release(obj)
    plat.CoUninitialize()
    return 0


if __name__ == "__main__":
    sys.exit(main())
