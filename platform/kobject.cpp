#include "kobject.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/futex.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>  // std::shared_lock
#include <type_traits>
#include <utility>
#include <vector>

namespace tw::kobj {

// ---------------------------------------------------------------------------------------------
// Handle table

namespace {

// The handle table's lock. Every wait and signal looks its handles up, and several threads doing
// so at once must not queue behind one another; a handle is made or closed rarely. A reader
// comes in and goes with one atomic step each (std::shared_mutex took some sixty instructions a
// look-up, a tenth of a round trip between two processes on the calling side); a writer shuts
// new readers out and sleeps until those inside have gone, and readers that met it sleep until
// it is done.
class HandleLock final {
public:
    void lock_shared() noexcept {
        for (;;) {
            if ((m_state.fetch_add(1, std::memory_order_acquire) & kWriter) == 0) return;
            Leave();  // a writer holds it or waits for it: after that one
            for (uint32_t s = m_state.load(std::memory_order_acquire); s & kWriter;
                 s = m_state.load(std::memory_order_acquire))
                Sleep(s);
        }
    }
    void unlock_shared() noexcept { Leave(); }

    void lock() {
        m_writers.lock();
        uint32_t s = m_state.fetch_or(kWriter, std::memory_order_acquire) | kWriter;
        while (s != kWriter) {
            Sleep(s);
            s = m_state.load(std::memory_order_acquire);
        }
    }
    void unlock() {
        m_state.fetch_and(~kWriter, std::memory_order_release);
        Wake();
        m_writers.unlock();
    }

private:
    static constexpr uint32_t kWriter = 1u << 31;

    void Leave() noexcept {
        // The last reader out while a writer waits lets it in.
        if (m_state.fetch_sub(1, std::memory_order_release) == (kWriter | 1)) Wake();
    }
    // Sleeps while the state is still seen (a change meanwhile returns at once).
    void Sleep(uint32_t seen) noexcept {
        syscall(SYS_futex, &m_state, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    void Wake() noexcept {
        syscall(SYS_futex, &m_state, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Readers inside (or stepping back), and kWriter while a writer holds or waits for it.
    std::atomic<uint32_t> m_state{0};
    std::mutex m_writers;  // one writer at a time
};

// Handles are places in a table rather than keys of a hash map, which was a seventh of an event
// round trip's work. A handle's value holds its slot and how many handles the slot held before
// it: a slot is given out again under a new value once its handle is closed, and retired when
// that count runs out, so that values are never reused.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr int kSlotBits = 22;
constexpr uint32_t kMaxSlots = 1u << kSlotBits;
constexpr uint32_t kChunkSlots = 1024;
constexpr uint64_t kMaxUses = uint64_t(1) << 36;  // keeps values far from the top of the range
constexpr uint32_t kNoSlot = UINT32_MAX;

struct HandleSlot {
    std::shared_ptr<Object> object;  // null while the slot is free
    uint64_t uses = 0;               // handles the slot held before the current one
    uint32_t nextFree = kNoSlot;
};

// Guarded by its lock. Never destroyed (trivially destructible below): handles may still be
// closed by static destructors of other modules.
struct HandleTable {
    HandleLock lock;
    HandleSlot* chunks[kMaxSlots / kChunkSlots] = {};  // made as needed, never freed
    uint32_t slotsMade = 0;
    uint32_t freeSlots = kNoSlot;  // the first of the free slots, threaded through nextFree
};
static_assert(std::is_trivially_destructible_v<HandleTable>);

constinit HandleTable g_handles;

// Called with the lock held (either way).
HandleSlot* FindSlot(HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstHandle || (value & 3) != 0) return nullptr;
    const uint64_t n = (value - kFirstHandle) >> 2;
    const uint32_t index = static_cast<uint32_t>(n & (kMaxSlots - 1));
    if (index >= g_handles.slotsMade) return nullptr;
    HandleSlot& slot = g_handles.chunks[index / kChunkSlots][index % kChunkSlots];
    return slot.object && slot.uses == (n >> kSlotBits) ? &slot : nullptr;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<Object> object) {
    HandleTable& t = g_handles;
    std::lock_guard<HandleLock> guard(t.lock);
    uint32_t index = t.freeSlots;
    if (index != kNoSlot) {
        t.freeSlots = t.chunks[index / kChunkSlots][index % kChunkSlots].nextFree;
    } else {
        if (t.slotsMade == kMaxSlots) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        index = t.slotsMade;
        if (index % kChunkSlots == 0) t.chunks[index / kChunkSlots] = new HandleSlot[kChunkSlots];
        ++t.slotsMade;
    }
    HandleSlot& slot = t.chunks[index / kChunkSlots][index % kChunkSlots];
    slot.object = std::move(object);
    return reinterpret_cast<HANDLE>(kFirstHandle + ((slot.uses << kSlotBits | index) << 2));
}

std::shared_ptr<Object> LookupHandle(HANDLE handle) {
    {
        std::shared_lock<HandleLock> guard(g_handles.lock);
        if (HandleSlot* slot = FindSlot(handle)) return slot->object;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HandleReadHold::HandleReadHold() { g_handles.lock.lock_shared(); }

HandleReadHold::~HandleReadHold() { g_handles.lock.unlock_shared(); }

const std::shared_ptr<Object>* HandleReadHold::Find(HANDLE handle) const {
    if (HandleSlot* slot = FindSlot(handle)) return &slot->object;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<Object> doomed;  // released outside the lock: its destructor may do I/O
    HandleTable& t = g_handles;
    {
        std::lock_guard<HandleLock> guard(t.lock);
        HandleSlot* slot = FindSlot(handle);
        if (!slot) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        doomed = std::move(slot->object);
        if (++slot->uses < kMaxUses) {
            const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
            slot->nextFree = t.freeSlots;
            t.freeSlots = static_cast<uint32_t>(((value - kFirstHandle) >> 2) & (kMaxSlots - 1));
        }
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

constexpr const char* kRootDir = "/dev/shm/tracewell-kobj";
constexpr uint32_t kGroupDescriptorMagic = 0x50475754;  // "TWGP"
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kSharedFolderMode = 02770;

// Why the calling thread's last open or creation was refused.
thread_local std::string t_refusal;

bool Refuse(DWORD error, std::string why) {
    t_refusal = std::move(why);
    SetLastError(error);
    return false;
}

std::string UserName(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return "user " + std::string(pw.pw_name);
    return "user id " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    struct group gr {};
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &gr, buffer, sizeof buffer, &found) == 0 && found)
        return "group " + std::string(gr.gr_name);
    return "group id " + std::to_string(gid);
}

bool InCallerGroups(gid_t gid) {
    if (getegid() == gid) return true;
    int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    n = getgroups(n, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

bool IsSharedFolder(const struct stat& st) { return (st.st_mode & 07777) == kSharedFolderMode; }

// Who besides the creator may reach the objects a creation makes.
struct Sharing {
    bool withGroup = false;
    gid_t group = 0;
};

bool ReadSecurity(const SECURITY_ATTRIBUTES* security, Sharing* out) {
    *out = Sharing{};
    if (security == nullptr || security->lpSecurityDescriptor == nullptr) return true;
    const auto* d =
        static_cast<const TW_GROUP_SECURITY_DESCRIPTOR*>(security->lpSecurityDescriptor);
    if (security->nLength < sizeof(SECURITY_ATTRIBUTES) || d->Magic != kGroupDescriptorMagic)
        return Refuse(ERROR_INVALID_SECURITY_DESCR,
                      "the security descriptor is not a group descriptor of this platform layer");
    out->withGroup = true;
    out->group = static_cast<gid_t>(d->GroupId);
    return true;
}

// The first of a name and its numbered alternatives ("name.1", ...) that is free or belongs to
// `owner`: any account may make folders in the shared root, so a name another account took
// first is passed over rather than letting it keep this account's engine from starting. Every
// process of the account goes through the same names, so an engine and its window meet.
std::string FirstNamespaceOf(const std::string& base, uid_t owner, struct stat* found) {
    for (int i = 0; i < 16; ++i) {
        const std::string name = i == 0 ? base : base + "." + std::to_string(i);
        struct stat st {};
        if (lstat((std::string(kRootDir) + "/" + name).c_str(), &st) != 0) {
            if (found) *found = {};
            return name;
        }
        if (st.st_uid == owner) {
            if (found) *found = st;
            return name;
        }
    }
    if (found) *found = {};
    return base;
}

// The namespace of another account's engine that shares its objects with a group of the
// caller's (--group makes its namespace set-group-id of that group, which only a member can
// do): the first in name order, "" when there is none.
std::string SharedNamespaceOfGroup() {
    const uid_t me = geteuid();
    DIR* d = opendir(kRootDir);
    if (!d) return {};
    std::string chosen;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("user-", 0) != 0) continue;
        struct stat st {};
        if (lstat((std::string(kRootDir) + "/" + name).c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid == me || !IsSharedFolder(st) ||
            !InCallerGroups(st.st_gid))
            continue;
        if (chosen.empty() || name < chosen) chosen = name;
    }
    closedir(d);
    return chosen;
}

// The namespace when none is named: root's "global" for root, and for every other account its
// own. An account that has none yet meets an engine that shares with a group of its own: root's
// (set-group-id "global"), or another account's.
std::string DefaultNamespace() {
    const uid_t me = geteuid();
    struct stat st {};
    const std::string rootNamespace = FirstNamespaceOf("global", 0, &st);
    if (me == 0) return rootNamespace;
    struct stat ownFolder {};
    const std::string own = FirstNamespaceOf("user-" + std::to_string(me), me, &ownFolder);
    if (S_ISDIR(ownFolder.st_mode)) return own;
    if (S_ISDIR(st.st_mode) && st.st_uid == 0 && IsSharedFolder(st) && InCallerGroups(st.st_gid))
        return rootNamespace;
    const std::string shared = SharedNamespaceOfGroup();
    return shared.empty() ? own : shared;
}

std::string NamespaceLeaf() {
    const char* env = std::getenv("TW_KOBJ_NAMESPACE");
    if (env == nullptr || *env == '\0') return DefaultNamespace();
    std::string ns;
    for (const char* p = env; *p && ns.size() < 100; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        ns.push_back(ok ? c : '_');
    }
    // "." and ".." would name the root itself or its parent.
    if (ns.find_first_not_of('.') == std::string::npos) ns.insert(0, "ns");
    return ns;
}

// A file of the namespace (an object or the lock) is used only when it is what this layer makes:
// one name, no access for every user, owned by the caller or by the folder's owner, or shared
// with the group of a shared folder.
bool AcceptFile(const struct stat& st, const struct stat& folder, const std::string& path) {
    if (!S_ISREG(st.st_mode)) return Refuse(ERROR_ACCESS_DENIED, path + " is not an object file");
    if (st.st_nlink != 1)
        return Refuse(ERROR_ACCESS_DENIED, path + " has another name as well (a hard link)");
    if ((st.st_mode & 0007) != 0)
        return Refuse(ERROR_ACCESS_DENIED, path + " can be reached by every user");
    const bool groupOfFolder = IsSharedFolder(folder) && st.st_gid == folder.st_gid;
    if (st.st_uid != geteuid() && st.st_uid != folder.st_uid && !groupOfFolder)
        return Refuse(ERROR_ACCESS_DENIED, path + " belongs to " + UserName(st.st_uid));
    if ((st.st_mode & 0070) != 0 && !groupOfFolder)
        return Refuse(ERROR_ACCESS_DENIED, path + " is open to " + GroupName(st.st_gid) +
                                               ", which does not share " + "the namespace");
    return true;
}

// Everything about the namespace that the process keeps, guarded by the process lock.
struct NamespaceState {
    int dirFd = -1;   // the namespace folder
    int lockFd = -1;  // its ".lock"
    bool swept = false;
};

// All creation, opening and deletion of named objects of one namespace runs under this lock:
// an in-process mutex plus an exclusive flock on the namespace's lock file, so that "is anybody
// still holding this file?" and "unlink it" cannot interleave with another process opening it.
// The folder goes with its last object: its lock file is unlinked (under the lock) before the
// folder, so a process that was waiting for the lock finds it unlinked and starts over.
class NamespaceLock {
public:
    // create: the caller is about to create an object, so a missing folder is made (openers
    // never make one: a window started before its engine must not take the namespace from it).
    NamespaceLock(bool create, const Sharing& sharing) : m_guard(ProcessLock()) {
        // Each new attempt means another process removed the folder meanwhile (an opener sweeping
        // what it found empty, between our making the folder and locking it), so the bound only
        // guards against a folder that something outside keeps swapping.
        for (int attempt = 0; attempt < 256; ++attempt) {
            bool vanished = false;
            // A folder this process opened in an earlier call may have gone long since, and
            // another made in its place: only a folder opened by this call that went while it
            // waited for the lock tells an opener that the name is missing.
            const bool remembered = State().lockFd >= 0;
            if (!Setup(create, sharing, &vanished)) {
                if (vanished && create) continue;
                return;
            }
            NamespaceState& s = State();
            if (flock(s.lockFd, LOCK_EX) != 0) {
                Refuse(ERROR_ACCESS_DENIED, Dir() + "/.lock cannot be locked");
                return;
            }
            struct stat st {};
            if (fstat(s.lockFd, &st) == 0 && st.st_nlink > 0) {
                m_ok = CheckFolder(create, sharing, &m_folder) && CheckLockFile();
                if (!m_ok) {
                    flock(s.lockFd, LOCK_UN);
                    return;
                }
                if (!s.swept) Sweep();
                return;
            }
            // The folder was removed with its last object while we waited: at that moment the
            // name an opener looks for did not exist, which is its answer; a creator, or an
            // opener that only remembered the folder, starts over.
            Reset();
            if (!create && !remembered) {
                NameNotFound();
                return;
            }
        }
        Refuse(ERROR_ACCESS_DENIED, Dir() + " keeps being removed and made again");
    }
    ~NamespaceLock() {
        if (m_ok && State().lockFd >= 0) flock(State().lockFd, LOCK_UN);
    }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;

    bool ok() const { return m_ok; }
    int dirFd() const { return State().dirFd; }
    const struct stat& folder() const { return m_folder; }

    static const std::string& Dir() {
        // Never destroyed: objects made before the first call (a data reader held by a static)
        // close, and their threads read the path, after this translation unit's statics are gone.
        static const std::string* const dir =
            new std::string(std::string(kRootDir) + "/" + NamespaceLeaf());
        return *dir;
    }

    // Removes the folder and its lock file when no object is left in it. The lock ends with it.
    // Called with the lock held.
    void RemoveFolderIfEmpty() {
        if (!m_ok || !IsEmpty()) return;
        const uid_t me = geteuid();
        // In the sticky root only the folder's owner (or root) may remove it; unlinking the lock
        // file of a folder that then stays would only make the next opener start over.
        if (m_folder.st_uid != me && me != 0) return;
        struct stat named {};
        if (lstat(Dir().c_str(), &named) != 0 || named.st_dev != m_folder.st_dev ||
            named.st_ino != m_folder.st_ino)
            return;
        unlinkat(State().dirFd, ".lock", 0);
        rmdir(Dir().c_str());
        Reset();
        m_ok = false;
    }

private:
    static std::mutex& ProcessLock() {
        static std::mutex* m = new std::mutex;
        return *m;
    }
    static NamespaceState& State() {
        static NamespaceState* state = new NamespaceState;
        return *state;
    }
    static void Reset() {
        NamespaceState& s = State();
        if (s.lockFd >= 0) close(s.lockFd);
        if (s.dirFd >= 0) close(s.dirFd);
        s = NamespaceState{};
    }

    // Opens the shared root, which every user may make namespaces in, as /tmp: sticky, so that
    // nobody can rename or remove another user's namespace.
    static int OpenRoot() {
        if (mkdir(kRootDir, 01777) == 0) chmod(kRootDir, 01777);
        int fd = open(kRootDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            Refuse(ERROR_ACCESS_DENIED, std::string(kRootDir) + " cannot be opened (it must be a " +
                                            "folder, not a link): " + std::strerror(errno));
            return -1;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0)) {
            close(fd);
            Refuse(ERROR_ACCESS_DENIED,
                   std::string(kRootDir) + " is writable by every user but not sticky");
            return -1;
        }
        return fd;
    }

    // The namespace being gone, for an opener, is the name being missing, not a refusal.
    static void NameNotFound() {
        t_refusal.clear();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }

    // *vanished: the folder was removed by the last closer of its last object between its
    // making or opening here and the making of its lock file.
    static bool Setup(bool create, const Sharing& sharing, bool* vanished) {
        NamespaceState& s = State();
        if (s.lockFd >= 0) return true;
        const std::string& dir = Dir();
        const std::string leaf = NamespaceLeaf();
        int root = OpenRoot();
        if (root < 0) return false;
        bool made = false;
        if (create) {
            if (mkdirat(root, leaf.c_str(), kPrivateFolderMode) == 0)
                made = true;
            else if (errno != EEXIST) {
                const int e = errno;
                close(root);
                return Refuse(ERROR_ACCESS_DENIED, dir + " cannot be made: " + std::strerror(e));
            }
        }
        int fd = openat(root, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            struct stat st {};
            const bool seen = fstatat(root, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            close(root);
            if (e == ENOENT) {
                // For a creator the folder it found made went with another's last object.
                *vanished = create;
                NameNotFound();
                return false;
            }
            if (seen && S_ISLNK(st.st_mode))
                return Refuse(ERROR_ACCESS_DENIED, dir + " is a link, not a folder");
            if (seen && !S_ISDIR(st.st_mode))
                return Refuse(ERROR_ACCESS_DENIED, dir + " is not a folder");
            if (seen && e == EACCES)
                return Refuse(ERROR_ACCESS_DENIED, dir + " belongs to " + UserName(st.st_uid) +
                                                       " and is not shared with this user");
            return Refuse(ERROR_ACCESS_DENIED, dir + " cannot be opened: " + std::strerror(e));
        }
        close(root);
        if (made) {
            // Made private (or shared with the group asked for) whatever the umask says.
            if (sharing.withGroup && fchown(fd, static_cast<uid_t>(-1), sharing.group) != 0) {
                const int e = errno;
                close(fd);
                rmdir(dir.c_str());
                return Refuse(ERROR_ACCESS_DENIED, dir + " cannot be given to " +
                                                       GroupName(sharing.group) + ": " +
                                                       std::strerror(e));
            }
            fchmod(fd, sharing.withGroup ? kSharedFolderMode : kPrivateFolderMode);
        }
        s.dirFd = fd;
        // Nothing is made in a folder before it is known to be one the caller may use.
        struct stat folder {};
        if (!CheckFolder(create, sharing, &folder)) {
            Reset();
            return false;
        }
        const mode_t lockMode = IsSharedFolder(folder) ? 0660 : 0600;
        int lock =
            openat(fd, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lockMode);
        if (lock < 0) {
            const int e = errno;
            Reset();
            if (e == ENOENT) {
                *vanished = true;
                NameNotFound();
                return false;
            }
            return Refuse(ERROR_ACCESS_DENIED,
                          dir + "/.lock cannot be opened" +
                              (e == ELOOP ? std::string(": it is a link")
                                          : ": " + std::string(std::strerror(e))));
        }
        s.lockFd = lock;
        s.swept = false;
        return true;
    }

    // Decides whether the folder may be used, and brings a folder of the caller's own to the
    // form asked for. *folder: the folder as it is then.
    static bool CheckFolder(bool create, const Sharing& sharing, struct stat* folder) {
        NamespaceState& s = State();
        const std::string& dir = Dir();
        if (fstat(s.dirFd, folder) != 0)
            return Refuse(ERROR_ACCESS_DENIED, dir + " cannot be examined");
        const uid_t me = geteuid();
        const bool shared = IsSharedFolder(*folder);
        if (folder->st_uid == me) {
            mode_t want = shared ? kSharedFolderMode : kPrivateFolderMode;
            if (sharing.withGroup && (!shared || folder->st_gid != sharing.group)) {
                if (fchown(s.dirFd, static_cast<uid_t>(-1), sharing.group) != 0)
                    return Refuse(ERROR_ACCESS_DENIED, dir + " cannot be shared with " +
                                                           GroupName(sharing.group) + ": " +
                                                           std::strerror(errno));
                want = kSharedFolderMode;
            }
            // A folder of ours that others could reach (made by hand, or by an older version
            // that shared every namespace) is made ours alone before anything in it is used;
            // what others left in it is refused file by file.
            if ((folder->st_mode & 07777) != want) fchmod(s.dirFd, want);
            fstat(s.dirFd, folder);
            return true;
        }
        const bool ownedByRoot = folder->st_uid == 0 && (folder->st_mode & 0022) == 0;
        const bool sharedWithUs = shared && (me == 0 || InCallerGroups(folder->st_gid));
        // Root opens every user's objects, but makes its own only where no user can swap them
        // for others.
        const bool rootOpening = me == 0 && !create && (folder->st_mode & 0022) == 0;
        if (!ownedByRoot && !sharedWithUs && !rootOpening)
            return Refuse(ERROR_ACCESS_DENIED, dir + " belongs to " + UserName(folder->st_uid) +
                                                   " and is not shared with this user");
        return true;
    }

    // The lock file is held to the same rules as the objects; one of the caller's own is given
    // the folder's form (an older version made it open to every user). Called with the lock held.
    bool CheckLockFile() {
        NamespaceState& s = State();
        struct stat lock {};
        if (fstat(s.lockFd, &lock) != 0)
            return Refuse(ERROR_ACCESS_DENIED, Dir() + "/.lock cannot be examined");
        const bool shared = IsSharedFolder(m_folder);
        if (lock.st_uid == geteuid()) {
            if (shared && lock.st_gid != m_folder.st_gid)
                fchown(s.lockFd, static_cast<uid_t>(-1), m_folder.st_gid);
            if ((lock.st_mode & 07777) != (shared ? 0660u : 0600u))
                fchmod(s.lockFd, shared ? 0660 : 0600);
            fstat(s.lockFd, &lock);
        }
        return AcceptFile(lock, m_folder, Dir() + "/.lock");
    }

    static bool IsEmpty() {
        int fd = dup(State().dirFd);
        if (fd < 0) return false;
        DIR* d = fdopendir(fd);
        if (!d) {
            close(fd);
            return false;
        }
        rewinddir(d);
        bool empty = true;
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
                std::strcmp(e->d_name, ".lock") == 0)
                continue;
            empty = false;
            break;
        }
        closedir(d);
        return empty;
    }

    // Removes the objects whose holders are all gone (killed, as a rule), which nothing else
    // would remove until somebody opened the same name. Called with the lock held.
    static void Sweep() {
        NamespaceState& s = State();
        s.swept = true;
        int fd = dup(s.dirFd);
        if (fd < 0) return;
        DIR* d = fdopendir(fd);
        if (!d) {
            close(fd);
            return;
        }
        rewinddir(d);
        std::vector<std::string> stale;
        while (const dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, "o_", 2) != 0) continue;
            int f = openat(s.dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (f < 0) continue;  // a link, or another user's: not ours to judge
            struct stat st {};
            if (fstat(f, &st) == 0 && S_ISREG(st.st_mode) && flock(f, LOCK_EX | LOCK_NB) == 0)
                stale.emplace_back(e->d_name);
            close(f);
        }
        closedir(d);
        for (const std::string& name : stale) unlinkat(s.dirFd, name.c_str(), 0);
    }

    std::lock_guard<std::mutex> m_guard;
    bool m_ok = false;
    struct stat m_folder {};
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

// Why an object file could not be opened, for the refusal text.
bool RefuseOpen(int error, int dirFd, const std::string& leaf, const std::string& path) {
    struct stat st {};
    const bool seen = fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (error == ELOOP || (seen && S_ISLNK(st.st_mode)))
        return Refuse(ERROR_ACCESS_DENIED, path + " is a link, not an object file");
    if (error == EACCES && seen)
        return Refuse(ERROR_ACCESS_DENIED, path + " belongs to " + UserName(st.st_uid));
    if (error == ENAMETOOLONG)
        return Refuse(ERROR_FILENAME_EXCED_RANGE, path + ": the name is too long");
    return Refuse(ERROR_ACCESS_DENIED, path + " cannot be opened: " + std::strerror(error));
}

}  // namespace

std::shared_ptr<SharedFile> SharedFile::Acquire(const char* name, Kind kind, bool create,
                                                uint64_t dataSize, bool* created,
                                                const SECURITY_ATTRIBUTES* security,
                                                void (*init)(SharedHeader*, const void*),
                                                const void* initArg) {
    *created = false;
    t_refusal.clear();
    std::string encoded;
    if (!NormaliseName(name, &encoded)) return nullptr;
    Sharing sharing;
    if (create && !ReadSecurity(security, &sharing)) return nullptr;

    auto finish = [&](int fd, const std::string& leaf) -> std::shared_ptr<SharedFile> {
        void* base = MapObjectFile(fd, kHeaderSize, PROT_READ | PROT_WRITE, 0);
        if (base == MAP_FAILED) {
            close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::shared_ptr<SharedFile> file(new SharedFile);
        file->m_fd = fd;
        file->m_header = static_cast<SharedHeader*>(base);
        file->m_name = leaf;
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

    NamespaceLock nsLock(create, sharing);
    if (!nsLock.ok()) return nullptr;  // the lock said why
    const int dirFd = nsLock.dirFd();
    const std::string leaf = "o_" + encoded;
    const std::string path = NamespaceLock::Dir() + "/" + leaf;

    int fd = openat(dirFd, leaf.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        RefuseOpen(errno, dirFd, leaf, path);
        return nullptr;
    }
    if (fd >= 0) {
        // A device or a pipe planted under the name is refused before anything is done to it.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            Refuse(ERROR_ACCESS_DENIED, path + " is not an object file");
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its last holder died without cleaning up. It no longer exists.
            unlinkat(dirFd, leaf.c_str(), 0);
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !AcceptFile(st, nsLock.folder(), path)) {
            close(fd);
            if (t_refusal.empty()) SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (st.st_size < static_cast<off_t>(kHeaderSize)) {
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
            file = finish(fd, leaf);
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
        // A namespace that has nothing left in it goes, so that no folder is left behind.
        nsLock.RemoveFolderIfEmpty();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const mode_t mode = sharing.withGroup ? 0660 : 0600;
    fd = openat(dirFd, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        RefuseOpen(errno, dirFd, leaf, path);
        return nullptr;
    }
    // The exact mode whatever the umask says; the group of a shared object is the one named.
    fchmod(fd, mode);
    if (sharing.withGroup && fchown(fd, static_cast<uid_t>(-1), sharing.group) != 0) {
        const int e = errno;
        close(fd);
        unlinkat(dirFd, leaf.c_str(), 0);
        Refuse(ERROR_ACCESS_DENIED,
               path + " cannot be given to " + GroupName(sharing.group) + ": " + std::strerror(e));
        return nullptr;
    }
    if (ftruncate(fd, static_cast<off_t>(FileSize(kind, dataSize))) != 0 ||
        flock(fd, LOCK_SH) != 0) {
        close(fd);
        unlinkat(dirFd, leaf.c_str(), 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto file = finish(fd, leaf);
    if (!file) {
        unlinkat(dirFd, leaf.c_str(), 0);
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
    if (m_name.empty()) return false;
    NamespaceLock nsLock(false, Sharing{});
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
    auto file = SharedFile::Acquire(name, kind, false, 0, &created, nullptr, nullptr, nullptr);
    if (!file) return nullptr;
    DWORD err = GetLastError();
    HANDLE h = InsertHandle(std::make_shared<SharedObject>(kind, std::move(file)));
    if (h) SetLastError(err);  // a failure keeps its own error
    return h;
}

SharedFile::~SharedFile() {
    if (m_header) munmap(m_header, kHeaderSize);
    if (m_name.empty()) {
        if (m_fd >= 0) close(m_fd);
        return;
    }
    NamespaceLock nsLock(false, Sharing{});
    auto& files = OpenFiles();
    auto it = files.find(FileKey{m_dev, m_ino});
    if (it != files.end() && it->second.expired()) files.erase(it);
    // Turning our shared hold into an exclusive one succeeds only when nobody else holds the
    // object: then this was its last handle and the name goes with it.
    if (nsLock.ok() && flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        if (fstatat(nsLock.dirFd(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == m_dev && st.st_ino == m_ino)
            unlinkat(nsLock.dirFd(), m_name.c_str(), 0);
        close(m_fd);
        m_fd = -1;
        nsLock.RemoveFolderIfEmpty();
    }
    if (m_fd >= 0) close(m_fd);
}

}  // namespace tw::kobj

TWAPI BOOL TwInitializeGroupSecurityDescriptor(TW_GROUP_SECURITY_DESCRIPTOR* descriptor,
                                               LPCSTR groupName) {
    if (descriptor == nullptr || groupName == nullptr || *groupName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct group gr {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    getgrnam_r(groupName, &gr, buffer.data(), buffer.size(), &found);
    if (!found) {
        char* end = nullptr;
        errno = 0;
        const unsigned long id = std::strtoul(groupName, &end, 10);
        if (errno == 0 && end != groupName && *end == '\0' && id <= 0xFFFFFFFEul)
            getgrgid_r(static_cast<gid_t>(id), &gr, buffer.data(), buffer.size(), &found);
    }
    if (!found) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    descriptor->Magic = tw::kobj::kGroupDescriptorMagic;
    descriptor->GroupId = static_cast<DWORD>(found->gr_gid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

TWAPI DWORD TwGetNamedObjectRefusal(LPSTR buffer, DWORD size) {
    const std::string& text = tw::kobj::t_refusal;
    if (buffer != nullptr && size > 0) {
        const size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<DWORD>(text.size());
}

namespace tw::kobj {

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

// futex_waitv on the words: its result, with errno set when it failed.
long WaitOnWords(const WaitWord* words, size_t count, const struct timespec* deadline) {
    FutexWaitv waiters[MAXIMUM_WAIT_OBJECTS + 1];
    for (size_t i = 0; i < count; ++i) {
        waiters[i].val = words[i].expected;
        waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i].word);
        waiters[i].flags = kFutex2SizeU32 | (words[i].shared ? 0 : kFutex2Private);
        waiters[i].reserved = 0;
    }
    return syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(count), 0, deadline,
                   CLOCK_MONOTONIC);
}
}  // namespace

void FutexWakeAll(const void* word, bool shared) {
    syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

FutexWaitResult FutexWaitAny(const WaitWord* words, size_t count, const struct timespec* deadline) {
    long rc = 0;
    if (count == 1) {
        // One word, the common wait: the plain call spares the kernel the list it copies in and
        // allocates for futex_waitv, a good part of a hand-over between two processes. With
        // the bit set form the deadline is absolute on CLOCK_MONOTONIC, as for futex_waitv.
        const int op = FUTEX_WAIT_BITSET | (words[0].shared ? 0 : FUTEX_PRIVATE_FLAG);
        rc = syscall(SYS_futex, words[0].word, op, words[0].expected, deadline, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
    } else {
        rc = WaitOnWords(words, count, deadline);
    }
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

}  // namespace tw::kobj
