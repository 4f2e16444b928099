// COM subset: connection points with their enumerators, and IObjectSafety.
#pragma once

#include "tw_comauto.h"

// One connection as an enumerator reports it: the sink's IUnknown and the cookie that Advise
// returned for it.
typedef struct tagCONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

// Declared ahead because IConnectionPoint::GetConnectionPointContainer names it before its
// definition below.
struct IConnectionPointContainer;

struct IEnumConnections : public IUnknown {
    STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;
};

// The methods stay in this order because clients call them by their slot in the virtual table, so
// reordering breaks compiled clients.
struct IConnectionPoint : public IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
    // The cookie written to pdwCookie is the value Unadvise takes to drop this sink.
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
    STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;
};

struct IEnumConnectionPoints : public IUnknown {
    STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) PURE;
};

struct IConnectionPointContainer : public IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};

// Bit flags, combined with OR in the option masks of IObjectSafety.
#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002

struct IObjectSafety : public IUnknown {
    STDMETHOD(GetInterfaceSafetyOptions)
    (REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) PURE;
    STDMETHOD(SetInterfaceSafetyOptions)
    (REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) PURE;
};
