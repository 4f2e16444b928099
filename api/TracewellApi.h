// Client header of TracewellApi, the in-process automation server: its identifiers, dispatch
// ids and the ITracewellApi interface (TracewellApi.idl is the same definition as IDL).
//
// A client creates the object by its ProgID ("Tracewell.Api" or "Tracewell.Api.1") on a thread
// that has called CoInitializeEx(NULL, COINIT_APARTMENTTHREADED), advises an IDispatch sink on
// the connection point for DIID__ITracewellApiEvents and pumps messages on that thread: events
// are fired there, synchronously, while the capture engine waits. The packet arrays of the
// content events are freed when the event returns; copy what you keep.
#pragma once

#include "tw_com.h"

#define TRACEWELL_API_PROGID "Tracewell.Api"
#define TRACEWELL_API_PROGID_VERSIONED "Tracewell.Api.1"

// Identifier values as initialiser lists, for C and for ctypes-style clients.
#define TRACEWELL_CLSID_INIT \
    TW_GUID_INIT(0xB75ED8FA, 0x053A, 0x40BE, 0x9B, 0x0D, 0xBB, 0x06, 0x04, 0x54, 0x38, 0x3E)
#define TRACEWELL_IID_INIT \
    TW_GUID_INIT(0x6B516CE9, 0xB8CB, 0x49F0, 0xB7, 0xB7, 0x85, 0x97, 0xC2, 0xAF, 0x50, 0x8F)
#define TRACEWELL_DIID_EVENTS_INIT \
    TW_GUID_INIT(0x2BD64F8E, 0xBAA2, 0x4787, 0x81, 0x70, 0xF2, 0x29, 0xEE, 0xE3, 0x13, 0x3D)
#define TRACEWELL_LIBID_INIT \
    TW_GUID_INIT(0x416E3DF6, 0x260B, 0x4636, 0x85, 0x6B, 0x68, 0xC4, 0x12, 0xFD, 0xA3, 0x30)
#define TRACEWELL_APPID_INIT \
    TW_GUID_INIT(0xD3D6F37B, 0x7DC8, 0x4462, 0x9E, 0x92, 0x60, 0x6F, 0xAD, 0xB5, 0x28, 0x90)

inline constexpr CLSID CLSID_TracewellApi = TRACEWELL_CLSID_INIT;
inline constexpr IID IID_ITracewellApi = TRACEWELL_IID_INIT;
inline constexpr IID DIID__ITracewellApiEvents = TRACEWELL_DIID_EVENTS_INIT;
inline constexpr GUID LIBID_TracewellApiLib = TRACEWELL_LIBID_INIT;
inline constexpr GUID APPID_TracewellApi = TRACEWELL_APPID_INIT;

// ITracewellApi.
#define DISPID_TRACEWELL_STARTLOGGER 1
#define DISPID_TRACEWELL_STOPLOGGER 2
#define DISPID_TRACEWELL_LOADSETTINGS 3
// _ITracewellApiEvents.
#define DISPID_TRACEWELL_ONREQUESTHEADER 1
#define DISPID_TRACEWELL_ONREQUESTCONTENTPACKET 2
#define DISPID_TRACEWELL_ONRESPONSEHEADER 3
#define DISPID_TRACEWELL_ONRESPONSECONTENTPACKET 4

// The dual interface: the seven IUnknown and IDispatch entries, then these three.
struct ITracewellApi : public IDispatch {
    // Switches the engine's logger on, writing log folders under `path`.
    STDMETHOD(StartLogger)(BSTR path) PURE;
    // Switches the engine's logger off.
    STDMETHOD(StopLogger)() PURE;
    // Loads the settings file at `path` into the object's settings and sends them to the engine.
    // *Result is VARIANT_FALSE, and nothing is sent, when the file is missing or is not a
    // settings document.
    STDMETHOD(LoadSettings)(BSTR path, VARIANT_BOOL* Result) PURE;
};
