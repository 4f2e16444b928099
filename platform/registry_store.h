// The hive files behind the registry calls: an in-memory key tree, its text form, and the
// locked, atomic update of a hive file. Internal to libtwplatform.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tw_wintypes.h"

namespace twreg {

// Lower-cased ASCII: the key of every name lookup.
std::string Fold(const std::string& s);

struct Value {
    std::string name;  // as written; "" is the key's default value
    DWORD type = 0;
    std::string data;
};

struct Key {
    std::string name;
    std::map<std::string, Value> values;                  // by folded name
    std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name

    // The key at the backslash-separated path below this one, or null. "" is this key.
    Key* Find(const std::vector<std::string>& path);
    // Makes every missing key of the path; *created tells whether the last one is new.
    Key* Make(const std::vector<std::string>& path, bool* created);
};

// Splits "A\B\C" into its names; empty names (doubled or outer backslashes) are dropped. False
// when a name is longer than a key name may be.
bool SplitPath(const std::string& path, std::vector<std::string>* parts);

// Text form of a hive. Parse returns false (and leaves *root empty) on any malformed line.
std::string Serialize(const Key& root);
bool Parse(const std::string& text, Key* root);

// One hive file. Every operation reads the file afresh.
class HiveFile final {
public:
    explicit HiveFile(std::string path) : m_path(std::move(path)) {}

    // ERROR_SUCCESS (a missing file is an empty hive), ERROR_BADDB when it cannot be parsed,
    // another error when it cannot be read.
    LONG Load(Key* root) const;
    // Under the hive's exclusive lock: load, let `change` modify the tree (its result is the
    // call's; the file is rewritten only when it returns ERROR_SUCCESS and sets *dirty).
    LONG Update(const std::function<LONG(Key& root, bool* dirty)>& change) const;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The two hives as the environment names them now; "" when a folder cannot be named.
std::string MachineHivePath();
std::string UserHivePath();

}  // namespace twreg
