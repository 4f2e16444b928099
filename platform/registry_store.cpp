/*
 * Keeps a registry key tree in hive files as line-oriented text. Serialize walks a Key tree depth
 * first, writing one "K" line per key path followed by "V" lines for its values, and Parse
 * rebuilds the tree by creating each path and attaching the values that follow it. Names are
 * percent-escaped so that spaces, backslashes and "@" never clash with separators.
 * HiveFile::Update takes a lock file, reloads the hive, runs the caller's change and, only when it
 * marked the tree dirty, replaces the file through a temporary and a rename.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tw_shlobj.h"
#include "tw_winreg.h"

namespace twreg {

namespace {

// Longest key name SplitPath and Parse accept; a 256-character name is rejected.
constexpr size_t kMaxKeyName = 255;
// Serialize writes this as the first line, and Parse rejects text whose first line differs.
constexpr const char* kMagic = "TWREG 1";

const char kHex[] = "0123456789abcdef";

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // Control characters, space, DEL and the three characters the format gives meaning to
        // become %xx, so "My Key" becomes "My%20Key" and "a\b" becomes "a%5cb"; bytes above 0x7F
        // pass unchanged.
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '@') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out->push_back(s[i]);
            continue;
        }
        // A % needs two hex digits after it, so "%4" or "%zz" fails; either hex case decodes,
        // though Escape writes only lower case.
        if (i + 2 >= s.size()) return false;
        int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

// Appends the key's "K" line, its values and then each subkey recursively; path holds escaped
// names joined by backslashes and is empty for the root, so a root subkey "Soft" with child "My
// Key" yields "K Soft\My%20Key".
void Write(const Key& key, const std::string& path, std::string* out) {
    *out += "K " + path + "\n";
    // The default value (empty name) is written as "@", which no real name can produce because
    // Escape turns "@" into "%40"; data is two hex digits per byte, so bytes 01 AB give "01ab".
    for (const auto& [folded, v] : key.values) {
        *out += "V " + (v.name.empty() ? std::string("@") : Escape(v.name)) + " " +
                std::to_string(v.type) + " ";
        if (v.data.empty()) *out += "-";
        for (unsigned char c : v.data) {
            *out += kHex[c >> 4];
            *out += kHex[c & 15];
        }
        *out += "\n";
    }
    // Subkeys come after all of their parent's values, in folded-name order as std::map iterates.
    for (const auto& [folded, sub] : key.subkeys)
        Write(*sub, path.empty() ? Escape(sub->name) : path + "\\" + Escape(sub->name), out);
}

// Reads "V <name> <type> <hex>" into key; exactly three tokens are required, so an extra field
// fails, as do odd-length or non-hex data.
bool ParseValueLine(const std::string& line, Key* key) {
    std::istringstream in(line.substr(2));
    std::string name, type, hex;
    if (!(in >> name >> type >> hex)) return false;
    std::string rest;
    if (in >> rest) return false;
    Value v;
    if (name != "@" && !Unescape(name, &v.name)) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long t = std::strtoul(type.c_str(), &end, 10);
    // errno catches strtoul overflow and *end catches trailing text such as "4x"; "4294967296"
    // fails the 32-bit check.
    if (errno || *end || t > 0xFFFFFFFFul) return false;
    v.type = static_cast<DWORD>(t);
    if (hex != "-") {
        if (hex.size() % 2) return false;
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v.data.push_back(static_cast<char>(hi << 4 | lo));
        }
    }
    // Names that fold alike are one value, so a later "FOO" line replaces an earlier "Foo".
    key->values[Fold(v.name)] = std::move(v);
    return true;
}

// Makes the folder and its parents; EEXIST is fine.
bool MakeFolders(const std::string& folder, mode_t mode) {
    std::string partial;
    std::istringstream in(folder);
    std::string part;
    if (!folder.empty() && folder[0] == '/') partial = "/";
    while (std::getline(in, part, '/')) {
        // Each prefix is made in turn, so "/a/b" makes "/a" then "/a/b"; empty parts from doubled
        // slashes are skipped.
        if (part.empty()) continue;
        partial += part;
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
        partial += "/";
    }
    return true;
}

// Any errno not listed is reported as a write fault.
LONG ErrnoToError(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_WRITE_FAULT;
    }
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    // A path without a slash lies in the current directory; "/x" gives "", which MakeFolders
    // treats as nothing to make.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Holds the exclusive lock of one hive for its life.
class HiveLock final {
public:
    explicit HiveLock(const std::string& hive) {
        // The lock is a separate file because the hive itself is replaced by rename, which would
        // leave a lock taken on the old file unseen by later openers.
        m_fd = ::open((hive + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = ErrnoToError(errno);
            return;
        }
        // An interrupted wait is retried; any other failure is kept in m_error and the object
        // stays unlocked.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = ErrnoToError(errno);
                return;
            }
        }
    }
    ~HiveLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    LONG error() const { return m_error; }

private:
    int m_fd = -1;
    LONG m_error = ERROR_SUCCESS;
};

// Writes a per-process temporary beside path, flushes it to disk and renames it over path, so a
// reader sees either the old file or the new one whole; on failure the temporary is removed and
// path is left as it was.
LONG WriteAtomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ErrnoToError(errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a short write continues from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return ErrnoToError(e);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        return ErrnoToError(e);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        return ErrnoToError(e);
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string Fold(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Each name is folded before lookup, so "SOFT" finds "Soft"; an empty path returns this key.
Key* Key::Find(const std::vector<std::string>& path) {
    Key* k = this;
    for (const auto& name : path) {
        auto it = k->subkeys.find(Fold(name));
        if (it == k->subkeys.end()) return nullptr;
        k = it->second.get();
    }
    return k;
}

// A new key keeps the spelling given when it was first made; *created stays false for an empty
// path.
Key* Key::Make(const std::vector<std::string>& path, bool* created) {
    Key* k = this;
    *created = false;
    for (const auto& name : path) {
        auto& slot = k->subkeys[Fold(name)];
        *created = !slot;
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = name;
        }
        k = slot.get();
    }
    return k;
}

bool SplitPath(const std::string& path, std::vector<std::string>* parts) {
    parts->clear();
    std::string name;
    // Running one past the end flushes the last name: "\A\\B\" gives A and B.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            // Length is checked on each name before empty names are dropped.
            if (name.size() > kMaxKeyName) return false;
            if (!name.empty()) parts->push_back(name);
            name.clear();
        } else {
            name += path[i];
        }
    }
    return true;
}

std::string Serialize(const Key& root) {
    std::string out = std::string(kMagic) + "\n";
    Write(root, "", &out);
    return out;
}

bool Parse(const std::string& text, Key* root) {
    *root = Key{};
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return false;
    // A "V" line before the first "K" line has no key and fails the parse.
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Blank lines are skipped; any other line, or an empty or overlong unescaped name, clears
        // root and fails the parse.
        if (line.rfind("K ", 0) == 0) {
            std::vector<std::string> escaped, names;
            // Split on the escaped text, where a backslash can only be a separator; names are
            // unescaped afterwards.
            SplitPath(line.substr(2), &escaped);
            for (const auto& e : escaped) {
                std::string n;
                if (!Unescape(e, &n) || n.empty() || n.size() > kMaxKeyName) {
                    *root = Key{};
                    return false;
                }
                names.push_back(n);
            }
            bool created = false;
            // A repeated "K" line reopens the existing key, and "K " with nothing after it selects
            // the root.
            current = root->Make(names, &created);
        } else if (line.rfind("V ", 0) == 0 && current) {
            if (!ParseValueLine(line, current)) {
                *root = Key{};
                return false;
            }
        } else {
            *root = Key{};
            return false;
        }
    }
    return true;
}

LONG HiveFile::Load(Key* root) const {
    *root = Key{};
    if (m_path.empty()) return ERROR_PATH_NOT_FOUND;
    std::ifstream in(m_path, std::ios::binary);
    // A missing file counts as an empty hive: root stays empty and the call succeeds.
    if (!in) return errno == ENOENT ? ERROR_SUCCESS : ErrnoToError(errno);
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return ERROR_BADDB;
    return Parse(text.str(), root) ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG HiveFile::Update(const std::function<LONG(Key& root, bool* dirty)>& change) const {
    if (m_path.empty()) return ERROR_PATH_NOT_FOUND;
    // Folders come first because the lock file lives in the hive's folder.
    if (!MakeFolders(FolderOf(m_path), 0755)) return ErrnoToError(errno);
    // The lock spans load, change and write, so two updates cannot interleave and lose each
    // other's changes; Load takes no lock and relies on the rename to see a whole file.
    HiveLock lock(m_path);
    if (lock.error() != ERROR_SUCCESS) return lock.error();
    Key root;
    LONG status = Load(&root);
    if (status != ERROR_SUCCESS) return status;
    bool dirty = false;
    status = change(root, &dirty);
    if (status != ERROR_SUCCESS || !dirty) return status;
    return WriteAtomically(m_path, Serialize(root));
}

// Returns "" when the shared application-data folder cannot be obtained, and a HiveFile with that
// path fails with ERROR_PATH_NOT_FOUND.
std::string MachineHivePath() {
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base))) return {};
    return std::string(base) + "/Tracewell/registry/machine.hive";
}

std::string UserHivePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // XDG_CONFIG_HOME counts only when absolute; otherwise HOME/.config is used, and a missing or
    // relative HOME yields "".
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/Tracewell/registry/user.hive";
}

}  // namespace twreg
