// Internals of the kernel-object layer: the process's handle table, the named-object files and
// the futex calls. Not installed with the public headers.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tw_security.h"
#include "tw_wintypes.h"

namespace tw::kobj {

enum class Kind : uint32_t { Event = 1, Mutex = 2, Mapping = 3, Thread = 4 };

// One named (or unnamed) object as it lies in shared memory. The first page of the object's file
// holds this header; a mapping's bytes follow from offset kHeaderSize.
constexpr size_t kHeaderSize = 4096;
// Changed with the layout of the shared state, so that processes of builds that lay it out
// differently refuse each other's objects (ERROR_INVALID_HANDLE) instead of misreading them.
constexpr uint32_t kMagic = 0x324b5754;  // "TWK2"

// An event's state is one word that every change replaces whole with a compare-and-swap, so that
// a process killed at any moment leaves it as it was before or after its change: there is no lock
// for a dead process to leave held, nor half-made changes for the others to find.
struct EventState {
    uint32_t seq;          // futex word, bumped by every SetEvent and every releasing PulseEvent
    uint32_t manualReset;  // set at creation, never changed
    uint64_t word;         // signalled, waiters, pulse tickets and generation: see EventFields
};

struct MutexState {
    pthread_mutex_t mutex;  // robust, recursive, process-shared; its lock word is the futex word
    uint32_t sleepers;      // threads about to sleep or asleep on the lock word
};

struct SharedHeader {
    uint32_t magic;
    uint32_t kind;
    uint64_t dataSize;  // mapping objects: bytes after the header
    uint64_t reserved[5];
    union {
        EventState event;
        MutexState mutex;
    };
};
static_assert(sizeof(SharedHeader) <= kHeaderSize);

// A named object's file, mapped once per process (every handle of the process to the object
// shares it). Holding it holds a shared flock on the file, which is what keeps the object alive
// for other processes; the kernel drops that hold when the process dies.
class SharedFile final {
public:
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    SharedHeader* header() const { return m_header; }
    int fd() const { return m_fd; }
    uint64_t dataSize() const { return m_header->dataSize; }
    // Whether a process other than this one holds the object. False for unnamed objects.
    bool HeldElsewhere() const;

    // Opens or creates the object called name (already stripped of its namespace prefix; empty
    // for an unnamed object) of the given kind. On failure returns null with GetLastError set.
    // created reports whether a new object was made (init runs on it before anyone sees it).
    // security decides who else may open an object this call creates (tw_security.h).
    static std::shared_ptr<SharedFile> Acquire(const char* name, Kind kind, bool create,
                                               uint64_t dataSize, bool* created,
                                               const SECURITY_ATTRIBUTES* security,
                                               void (*init)(SharedHeader*, const void*),
                                               const void* initArg);

private:
    SharedFile() = default;
    int m_fd = -1;
    SharedHeader* m_header = nullptr;
    std::string m_name;  // the file's name in the namespace folder; empty for unnamed objects
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// A process-local object behind a handle.
class Object {
public:
    explicit Object(Kind kind) : m_kind(kind) {}
    virtual ~Object() = default;
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class SharedObject : public Object {
public:
    SharedObject(Kind kind, std::shared_ptr<SharedFile> file) : Object(kind), m_file(std::move(file)) {}
    SharedFile* file() const { return m_file.get(); }
    const std::shared_ptr<SharedFile>& fileRef() const { return m_file; }
    SharedHeader* header() const { return m_file->header(); }

private:
    std::shared_ptr<SharedFile> m_file;
};

class ThreadObject final : public Object {
public:
    ThreadObject() : Object(Kind::Thread) {}
    std::atomic<uint32_t> done{0};  // futex word: 1 once the thread procedure returned
    std::atomic<uint32_t> exitCode{STILL_ACTIVE_CODE};
    std::atomic<uint32_t> tid{0};
    static constexpr uint32_t STILL_ACTIVE_CODE = 259;
};

// Maps `length` bytes of an object's file from `offset` (mmap's result: MAP_FAILED on failure).
// The mapping holds an open file description of its own, never the one that carries the
// process's hold: the kernel lets go of a mapped description only when it tears the address space
// down, which for a killed process with several threads can come hundreds of milliseconds after
// the process could be waited for, and until then its hold would keep the object alive with the
// dead process's state.
void* MapObjectFile(int fd, size_t length, int prot, off_t offset);

// Opens an existing named object of the given kind and returns a new handle to it (null with
// GetLastError set when the name is empty, missing or of another kind).
HANDLE OpenNamedObject(const char* name, Kind kind);

// Handle table. Handle values are never reused, so a closed handle stays invalid. InsertHandle
// fails (null, ERROR_NOT_ENOUGH_MEMORY) only with millions of handles open.
HANDLE InsertHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupHandle(HANDLE handle);  // null (and ERROR_INVALID_HANDLE) if bad
bool RemoveHandle(HANDLE handle);

// A read hold of the handle table: the objects it finds stay alive while it lasts without a
// reference count of their own, which a signal and a wait's first look need no more than that.
// A handle closed meanwhile goes when the hold ends. While holding, never sleep, and never look
// a handle up, make or close one another way: a writer waiting for the table would wait for this
// hold, and the second look for the writer.
class HandleReadHold final {
public:
    HandleReadHold();
    ~HandleReadHold();
    HandleReadHold(const HandleReadHold&) = delete;
    HandleReadHold& operator=(const HandleReadHold&) = delete;

    // The table's own reference to the object behind handle, for a copy that outlives the hold;
    // null (and ERROR_INVALID_HANDLE) if bad.
    const std::shared_ptr<Object>* Find(HANDLE handle) const;
};

// Strips "Global\" or "Local\" and checks the length. Returns false with GetLastError set.
bool NormaliseName(const char* name, std::string* out);

// Keeps a mutex's file mapped while a thread of this process owns it: the kernel's robust-futex
// list points into that mapping, and unmapping it would stop the abandoned-mutex hand-over.
void PinOwnedMutex(const std::shared_ptr<SharedFile>& file);
void UnpinOwnedMutex(SharedFile* file);

// futex helpers. shared: the word lies in memory mapped by several processes.
void FutexWakeAll(const void* word, bool shared);

struct WaitWord {
    const void* word;
    uint32_t expected;
    bool shared;
};
// Sleeps until one of the words changes, a wake-up arrives, or the absolute CLOCK_MONOTONIC
// deadline (null: none) passes.
enum class FutexWaitResult { Woken, TimedOut, Failed };
FutexWaitResult FutexWaitAny(const WaitWord* words, size_t count, const struct timespec* deadline);

}  // namespace tw::kobj
