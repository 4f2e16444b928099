#include "kobject.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tw::kobj {

// ---------------------------------------------------------------------------------------------
// Handle table

namespace {

struct HandleTable {
    // Every wait and signal looks its handles up; several threads doing so at once must not
    // queue behind one another.
    std::shared_mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t next = 0x1000;
};

HandleTable& Handles() {
    // Leaked on purpose: handles may still be closed by static destructors of other modules.
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<Object> object) {
    HandleTable& t = Handles();
    std::lock_guard<std::shared_mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> LookupHandle(HANDLE handle) {
    HandleTable& t = Handles();
    {
        std::shared_lock<std::shared_mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it != t.objects.end()) return it->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<Object> doomed;  // released outside the lock: its destructor may do I/O
    HandleTable& t = Handles();
    {
        std::lock_guard<std::shared_mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Names and the namespace folder

bool NormaliseName(const char* name, std::string* out) {
    out->clear();
    if (name == nullptr || *name == '\0') return true;  // unnamed
    if (std::strlen(name) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const char* rest = name;
    if (strncasecmp(rest, "Global\\", 7) == 0)
        rest += 7;
    else if (strncasecmp(rest, "Local\\", 6) == 0)
        rest += 6;
    if (*rest == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Keep the file name readable but safe: anything outside a small set is hex-escaped.
    static const char hex[] = "0123456789abcdef";
    for (const char* p = rest; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            out->push_back(static_cast<char>(c));
        } else {
            out->push_back('%');
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        }
    }
    if (out->size() > 240) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

namespace {

std::string NamespaceDir() {
    std::string ns = "global";
    if (const char* env = std::getenv("TW_KOBJ_NAMESPACE"); env != nullptr && *env != '\0') {
        ns.clear();
        for (const char* p = env; *p && ns.size() < 100; ++p) {
            char c = *p;
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
            ns.push_back(ok ? c : '_');
        }
    }
    return "/dev/shm/tracewell-kobj/" + ns;
}

// All creation, opening and deletion of named objects of one namespace runs under this lock:
// an in-process mutex plus an exclusive flock on the namespace's lock file, so that "is anybody
// still holding this file?" and "unlink it" cannot interleave with another process opening it.
class NamespaceLock {
public:
    NamespaceLock() : m_guard(ProcessLock()) {
        m_ok = Setup() && flock(Fd(), LOCK_EX) == 0;
    }
    ~NamespaceLock() {
        if (m_ok) flock(Fd(), LOCK_UN);
    }
    bool ok() const { return m_ok; }
    static const std::string& Dir() {
        static const std::string dir = NamespaceDir();
        return dir;
    }

private:
    static std::mutex& ProcessLock() {
        static std::mutex* m = new std::mutex;
        return *m;
    }
    static int& Fd() {
        static int fd = -1;
        return fd;
    }
    static bool Setup() {
        if (Fd() >= 0) return true;
        const std::string& dir = Dir();
        // Both levels are shared by every user of the machine: sticky and world-writable.
        std::string root = dir.substr(0, dir.rfind('/'));
        for (const std::string& d : {root, dir}) {
            if (mkdir(d.c_str(), 01777) == 0) chmod(d.c_str(), 01777);
        }
        std::string path = dir + "/.lock";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        fchmod(fd, 0666);
        Fd() = fd;
        return true;
    }
    std::lock_guard<std::mutex> m_guard;
    bool m_ok = false;
};

struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileKey& o) const {
        return dev != o.dev ? dev < o.dev : ino < o.ino;
    }
};

// One SharedFile per object per process. Called with the namespace lock held.
std::map<FileKey, std::weak_ptr<SharedFile>>& OpenFiles() {
    static auto* files = new std::map<FileKey, std::weak_ptr<SharedFile>>;
    return *files;
}

size_t FileSize(Kind kind, uint64_t dataSize) {
    return kind == Kind::Mapping ? kHeaderSize + dataSize : kHeaderSize;
}

}  // namespace

std::shared_ptr<SharedFile> SharedFile::Acquire(const char* name, Kind kind, bool create,
                                                uint64_t dataSize, bool* created,
                                                void (*init)(SharedHeader*, const void*),
                                                const void* initArg) {
    *created = false;
    std::string encoded;
    if (!NormaliseName(name, &encoded)) return nullptr;

    auto finish = [&](int fd, const std::string& path) -> std::shared_ptr<SharedFile> {
        void* base = MapObjectFile(fd, kHeaderSize, PROT_READ | PROT_WRITE, 0);
        if (base == MAP_FAILED) {
            close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::shared_ptr<SharedFile> file(new SharedFile);
        file->m_fd = fd;
        file->m_header = static_cast<SharedHeader*>(base);
        file->m_path = path;
        struct stat st {};
        fstat(fd, &st);
        file->m_dev = st.st_dev;
        file->m_ino = st.st_ino;
        return file;
    };

    if (encoded.empty()) {
        // Unnamed: nobody else can open it, so a private memory file will do.
        if (!create) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        int fd = memfd_create("tw-kobj", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(FileSize(kind, dataSize))) != 0) {
            if (fd >= 0) close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto file = finish(fd, std::string());
        if (!file) return nullptr;
        file->m_header->magic = kMagic;
        file->m_header->kind = static_cast<uint32_t>(kind);
        file->m_header->dataSize = dataSize;
        if (init) init(file->m_header, initArg);
        *created = true;
        SetLastError(ERROR_SUCCESS);
        return file;
    }

    NamespaceLock nsLock;
    if (!nsLock.ok()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = NamespaceLock::Dir() + "/o_" + encoded;

    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its last holder died without cleaning up. It no longer exists.
            unlink(path.c_str());
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kHeaderSize)) {
            close(fd);
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto& files = OpenFiles();
        auto it = files.find(FileKey{st.st_dev, st.st_ino});
        std::shared_ptr<SharedFile> file = it != files.end() ? it->second.lock() : nullptr;
        if (file) {
            close(fd);  // this process already holds the object
        } else {
            if (flock(fd, LOCK_SH) != 0) {
                close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            file = finish(fd, path);
            if (!file) return nullptr;
            files[FileKey{file->m_dev, file->m_ino}] = file;
        }
        if (file->m_header->magic != kMagic || file->m_header->kind != static_cast<uint32_t>(kind)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return file;
    }

    if (!create) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    fchmod(fd, 0666);
    if (ftruncate(fd, static_cast<off_t>(FileSize(kind, dataSize))) != 0 ||
        flock(fd, LOCK_SH) != 0) {
        close(fd);
        unlink(path.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto file = finish(fd, path);
    if (!file) {
        unlink(path.c_str());
        return nullptr;
    }
    file->m_header->kind = static_cast<uint32_t>(kind);
    file->m_header->dataSize = dataSize;
    if (init) init(file->m_header, initArg);
    __atomic_store_n(&file->m_header->magic, kMagic, __ATOMIC_RELEASE);
    OpenFiles()[FileKey{file->m_dev, file->m_ino}] = file;
    *created = true;
    SetLastError(ERROR_SUCCESS);
    return file;
}

void* MapObjectFile(int fd, size_t length, int prot, off_t offset) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = open(path, ((prot & PROT_WRITE) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // Without /proc the held description itself is mapped: the object still works, and only a
    // killed holder's hold may outlast the holder for a moment.
    void* base = mmap(nullptr, length, prot, MAP_SHARED, own >= 0 ? own : fd, offset);
    if (own >= 0) close(own);
    return base;
}

bool SharedFile::HeldElsewhere() const {
    if (m_path.empty()) return false;
    NamespaceLock nsLock;
    if (!nsLock.ok()) return true;  // cannot tell: assume the holder is still there
    // Our shared hold turns exclusive only when no other process holds the file. A refused
    // conversion may have dropped our hold, so it is taken again either way; the namespace lock
    // keeps anyone from judging the object stale in between.
    const bool alone = flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    flock(m_fd, LOCK_SH);
    return !alone;
}

HANDLE OpenNamedObject(const char* name, Kind kind) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool created = false;
    auto file = SharedFile::Acquire(name, kind, false, 0, &created, nullptr, nullptr);
    if (!file) return nullptr;
    DWORD err = GetLastError();
    HANDLE h = InsertHandle(std::make_shared<SharedObject>(kind, std::move(file)));
    SetLastError(err);
    return h;
}

SharedFile::~SharedFile() {
    if (m_header) munmap(m_header, kHeaderSize);
    if (m_path.empty()) {
        if (m_fd >= 0) close(m_fd);
        return;
    }
    NamespaceLock nsLock;
    auto& files = OpenFiles();
    auto it = files.find(FileKey{m_dev, m_ino});
    if (it != files.end() && it->second.expired()) files.erase(it);
    // Turning our shared hold into an exclusive one succeeds only when nobody else holds the
    // object: then this was its last handle and the name goes with it.
    if (nsLock.ok() && flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        if (stat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
            unlink(m_path.c_str());
    }
    close(m_fd);
}

// ---------------------------------------------------------------------------------------------
// Owned mutexes

namespace {
std::mutex& PinLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::multimap<SharedFile*, std::shared_ptr<SharedFile>>& Pins() {
    static auto* pins = new std::multimap<SharedFile*, std::shared_ptr<SharedFile>>;
    return *pins;
}
}  // namespace

void PinOwnedMutex(const std::shared_ptr<SharedFile>& file) {
    std::lock_guard<std::mutex> guard(PinLock());
    Pins().emplace(file.get(), file);
}

void UnpinOwnedMutex(SharedFile* file) {
    std::shared_ptr<SharedFile> doomed;
    std::lock_guard<std::mutex> guard(PinLock());
    auto it = Pins().find(file);
    if (it != Pins().end()) {
        doomed = std::move(it->second);
        Pins().erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// futex

namespace {
struct FutexWaitv {
    uint64_t val;
    uint64_t uaddr;
    uint32_t flags;
    uint32_t reserved;
};
constexpr uint32_t kFutex2SizeU32 = 0x02;
constexpr uint32_t kFutex2Private = 128;
#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif
}  // namespace

void FutexWakeAll(const void* word, bool shared) {
    syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

FutexWaitResult FutexWaitAny(const WaitWord* words, size_t count, const struct timespec* deadline) {
    FutexWaitv waiters[MAXIMUM_WAIT_OBJECTS + 1];
    for (size_t i = 0; i < count; ++i) {
        waiters[i].val = words[i].expected;
        waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i].word);
        waiters[i].flags = kFutex2SizeU32 | (words[i].shared ? 0 : kFutex2Private);
        waiters[i].reserved = 0;
    }
    long rc = syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(count), 0, deadline,
                      CLOCK_MONOTONIC);
    if (rc >= 0) return FutexWaitResult::Woken;
    switch (errno) {
        case ETIMEDOUT:
            return FutexWaitResult::TimedOut;
        case EAGAIN:  // a word changed before we slept
        case EINTR:
            return FutexWaitResult::Woken;
        default:
            // No futex_waitv (an old kernel, or a tool that does not know the call): failing the
            // wait is better than spinning on it.
            return FutexWaitResult::Failed;
    }
}

// ---------------------------------------------------------------------------------------------
// Robust state locks

void LockState(pthread_mutex_t* lock) {
    int rc = pthread_mutex_lock(lock);
    // A process died inside a few stores to this object's state; every field is a plain word,
    // so the state is still usable.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(lock);
}

void UnlockState(pthread_mutex_t* lock) { pthread_mutex_unlock(lock); }

}  // namespace tw::kobj
