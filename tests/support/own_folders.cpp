// Linked into every test program: before any test runs, the process gets folders of its own for
// everything the program and the engines keep per machine or per account (the settings folder, the
// registry hives, the bodies cache, the data folders), so that a test neither reads nor changes
// what the machine or the account running the tests holds, and no two test processes share them.
// The folders live under TW_TEST_FOLDERS (the build's own) and go when the process ends; a child
// started by the test inherits them through the environment, and so does the kernel-object
// namespace of the process's own that it is given when none is named. At its end go the
// namespaces the process named after itself, and those of test processes that are gone
// (kobj_namespaces.h).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "kobj_namespaces.h"
#include "test_support.h"

namespace {

class OwnFolders final {
public:
    OwnFolders() : m_owner(getpid()) {
        // Run by hand, a test program names no namespace, and its objects would live in the
        // account's default one: among those of an engine running on the machine and of every
        // other test program run so, and moved elsewhere for the processes started while a
        // test of the default namespaces plants another account's folder under its name.
        const char* ns = getenv("TW_KOBJ_NAMESPACE");
        if (ns == nullptr || *ns == '\0')
            setenv("TW_KOBJ_NAMESPACE", ("test-" + std::to_string(m_owner)).c_str(), 1);
        const char* root = getenv("TW_TEST_FOLDERS");
        if (root == nullptr || *root == '\0') return;
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        std::string pattern = std::string(root) + "/run-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_path = pattern;
        for (const char* name :
             {"HOME", "PROGRAMDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = m_path + "/" + name;
            mkdir(folder.c_str(), 0700);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~OwnFolders() {
        // A child made by fork that exits through exit() runs this too: only the maker removes.
        if (getpid() != m_owner) return;
        if (!m_path.empty()) testsupport::RemoveTree(m_path);
        // By now the test's children have been waited for; one still running keeps what it
        // holds, and its namespace goes at a later test's end.
        testsupport::SweepTestNamespaces(testsupport::kKobjRoot, m_owner);
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

private:
    const pid_t m_owner;
    std::string m_path;
};

// Made before main, destroyed after it (and after the statics made later, which may still write
// their files while they go).
const OwnFolders g_ownFolders;

}  // namespace
