// COM subset: the runtime. In-process servers only.
//
// Contract:
// - CoInitializeEx accepts the single-threaded apartment only (COINIT_APARTMENTTHREADED):
//   S_OK on a thread's first call, S_FALSE on the next ones (each needs its CoUninitialize);
//   COINIT_MULTITHREADED gives RPC_E_CHANGED_MODE on a thread already in an apartment, else
//   CO_E_NOTSUPPORTED. CoGetClassObject and CoCreateInstance need the calling thread's apartment
//   (CO_E_NOTINITIALIZED otherwise).
// - A class is found under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (the merged view of
//   the user's and the machine's classes, the user's first). Its shared library is loaded with
//   dlopen and asked through its exported DllGetClassObject. A library stays loaded until
//   CoFreeUnusedLibraries finds that its DllCanUnloadNow returns S_OK, or until the last
//   CoUninitialize of the process, which asks the same way.
// - Contexts other than CLSCTX_INPROC_SERVER (local and remote servers) are not supported: a
//   request without CLSCTX_INPROC_SERVER fails with REGDB_E_CLASSNOTREG. There is no marshalling:
//   an interface pointer may be used only on the thread of the apartment that made it.
// - CLSIDFromProgID reads HKEY_CLASSES_ROOT\<ProgID>\CLSID, following the "CurVer" key of a
//   version-independent ProgID (at most a few steps, so a loop of CurVer keys ends);
//   CO_E_CLASSSTRING when no class id is found.
#pragma once

#include "tw_comauto.h"

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
STDAPI CoInitialize(LPVOID pvReserved);
STDAPI_(void) CoUninitialize(void);

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                        LPVOID* ppv);
STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        LPVOID* ppv);
STDAPI_(void) CoFreeUnusedLibraries(void);

// The exports an in-process server provides.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);
