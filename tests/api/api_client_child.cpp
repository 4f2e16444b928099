// A client process that creates the automation object and exits without releasing it or
// leaving its apartment, as a script that ends abruptly would.
#include <cstdio>

#include "TracewellApi.h"

// The object is left behind on purpose; the leak checker of sanitizer builds must not fail the
// process for it.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    CLSID clsid{};
    if (CLSIDFromProgID(u"Tracewell.Api", &clsid) != S_OK) return 3;
    IUnknown* object = nullptr;
    if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                         reinterpret_cast<void**>(&object)) != S_OK)
        return 4;
    std::printf("created\n");
    std::fflush(stdout);
    return 0;
}
