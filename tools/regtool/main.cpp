// tw_regtool: registers or unregisters an in-process COM server, machine-wide or for the user.
//
//   tw_regtool register [--user] SERVER.so
//   tw_regtool unregister [--user] SERVER.so
//
// Machine-wide registration goes through the server's DllRegisterServer/DllUnregisterServer;
// per-user registration through DllInstall with the command line "user".
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tw_com.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* InstallFn)(BOOL, LPCWSTR);
typedef HRESULT(STDAPICALLTYPE* RegisterFn)(void);

int Usage() {
    std::fprintf(stderr, "usage: tw_regtool register|unregister [--user] SERVER.so\n");
    return 2;
}

void Help() {
    std::printf(
        "usage: tw_regtool register|unregister [--user] SERVER.so\n\n"
        "Registers an in-process automation server (such as libTracewellApi.so), so that\n"
        "clients create its objects by their ProgID, or removes its registration.\n\n"
        "  --user      for this account only (no root needed); without it, for every\n"
        "              account of the machine, which needs root\n"
        "  -h, --help  show this help and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Help();
            return 0;
        }
    }
    if (argc < 3) return Usage();
    const std::string action = argv[1];
    if (action != "register" && action != "unregister") return Usage();
    bool user = false;
    const char* server = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--user") == 0)
            user = true;
        else if (!server)
            server = argv[i];
        else
            return Usage();
    }
    if (!server) return Usage();

    // A bare file name would make dlopen search the library path instead of the named file.
    std::string path = std::strchr(server, '/') ? server : std::string("./") + server;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tw_regtool: cannot load %s: %s\n", server, dlerror());
        return 1;
    }
    const bool install = action == "register";
    HRESULT hr = E_FAIL;
    if (user) {
        auto fn = reinterpret_cast<InstallFn>(dlsym(module, "DllInstall"));
        if (!fn) {
            std::fprintf(stderr, "tw_regtool: %s has no DllInstall\n", server);
            return 1;
        }
        hr = fn(install ? TRUE : FALSE, u"user");
    } else {
        const char* name = install ? "DllRegisterServer" : "DllUnregisterServer";
        auto fn = reinterpret_cast<RegisterFn>(dlsym(module, name));
        if (!fn) {
            std::fprintf(stderr, "tw_regtool: %s has no %s\n", server, name);
            return 1;
        }
        hr = fn();
    }
    if (hr == E_ACCESSDENIED && !user) {
        // The machine's registrations are root's to change; an account has its own.
        std::fprintf(stderr,
                     "tw_regtool: %s of %s for the machine needs root (0x%08X: access denied).\n"
                     "Run it as root, or with --user to %s it for this account only.\n",
                     install ? "registration" : "unregistration", server, static_cast<unsigned>(hr),
                     action.c_str());
        return 1;
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "tw_regtool: %s of %s failed: 0x%08X\n", action.c_str(), server,
                     static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s: %s %s\n", server, install ? "registered" : "unregistered",
                user ? "for the user" : "for the machine");
    return 0;
}
