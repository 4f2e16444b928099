/*
 * Answers only the shared application-data query, from PROGRAMDATA or else /var/lib, trimming
 * trailing slashes while a lone "/" stays.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "tw_shlobj.h"

TWAPI HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                      LPSTR pszPath) {
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = '\0';
    if ((csidl & ~CSIDL_FLAG_MASK) != CSIDL_COMMON_APPDATA) return E_INVALIDARG;

    const char* env = std::getenv("PROGRAMDATA");
    std::string folder = (env && *env) ? env : "/var/lib";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The copy includes its terminator, so the buffer needs MAX_PATH bytes.
    if (folder.size() >= MAX_PATH) return E_FAIL;
    std::memcpy(pszPath, folder.c_str(), folder.size() + 1);
    return S_OK;
}
