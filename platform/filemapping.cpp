// Named file mappings. See tw_memoryapi.h for the contract.
#include <sys/mman.h>

#include <map>
#include <memory>
#include <mutex>

#include "kobject.h"
#include "tw_memoryapi.h"

using namespace tw::kobj;

namespace {

// Offsets given to MapViewOfFile must be a multiple of this: 131072 passes, while 4096 is refused
// with ERROR_MAPPED_ALIGNMENT.
constexpr uint64_t kGranularity = 65536;

// A view keeps its object alive after its handle is closed, as on the original platform.
struct View {
    std::shared_ptr<SharedFile> file;
    // The byte count passed to mmap, kept because UnmapViewOfFile receives only the base address
    // and munmap needs the length.
    size_t length;
};

std::mutex& ViewLock() {
    // Never destroyed, so the lock stays usable while other statics are being torn down.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<const void*, View>& Views() {
    static auto* views = new std::map<const void*, View>;
    return *views;
}

HANDLE WrapMapping(std::shared_ptr<SharedFile> file) {
    // Acquire leaves ERROR_ALREADY_EXISTS or ERROR_SUCCESS here for the caller to read, so it is
    // saved across InsertHandle.
    DWORD err = GetLastError();
    HANDLE h = InsertHandle(std::make_shared<SharedObject>(Kind::Mapping, std::move(file)));
    if (h) SetLastError(err);  // a failure keeps its own error
    return h;
}

}  // namespace

TWAPI HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes,
                                       DWORD flProtect, DWORD dwMaximumSizeHigh,
                                       DWORD dwMaximumSizeLow, LPCSTR lpName) {
    // Only mappings without a backing file are supported; a real file handle is refused.
    if (hFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // For example, a high part of 1 and a low part of 0 give 4294967296 bytes.
    uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0 || (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool created = false;
    // With create set, an existing object of the same name is opened instead, with
    // ERROR_ALREADY_EXISTS; it keeps the size it was made with.
    auto file = SharedFile::Acquire(lpName, Kind::Mapping, true, size, &created, lpAttributes,
                                    nullptr, nullptr);
    if (!file) return nullptr;
    return WrapMapping(std::move(file));
}

TWAPI HANDLE WINAPI OpenFileMappingA(DWORD, BOOL, LPCSTR lpName) {
    // The access and inherit arguments are ignored; a missing name ends in ERROR_FILE_NOT_FOUND.
    return OpenNamedObject(lpName, Kind::Mapping);
}

TWAPI LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                  DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                  SIZE_T dwNumberOfBytesToMap) {
    auto obj = LookupHandle(hFileMappingObject);
    if (!obj) return nullptr;
    if (obj->kind() != Kind::Mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* mapping = static_cast<SharedObject*>(obj.get());
    // This is the size recorded in the object's header when it was made, not this caller's
    // request.
    uint64_t size = mapping->file()->dataSize();
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // With a size of 65536, both offset 65536 and offset 0 with 70000 bytes are refused; the test
    // is written so that size - offset cannot underflow.
    if (offset >= size || dwNumberOfBytesToMap > size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Zero bytes maps the rest of the object from the offset.
    size_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : size - offset;
    int prot = PROT_READ;
    if (dwDesiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) prot |= PROT_WRITE;
    void* base = MapObjectFile(mapping->file()->fd(), length, prot,
                               static_cast<off_t>(kHeaderSize + offset));
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(ViewLock());
    Views()[base] = View{mapping->fileRef(), length};
    return base;
}

TWAPI BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    // The view is moved out so its file reference is released only after munmap, outside the view
    // lock.
    View view;
    {
        std::lock_guard<std::mutex> guard(ViewLock());
        auto it = Views().find(lpBaseAddress);
        // Only a base returned by MapViewOfFile is found; an address inside a view fails.
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        Views().erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), view.length);
    return TRUE;
}
