// Linked into every test program: before any test runs, the process gets folders of its own for
// everything the program and the engines keep per machine or per account (the settings folder, the
// registry hives, the bodies cache, the data folders), so that a test neither reads nor changes
// what the machine or the account running the tests holds, and no two test processes share them.
// The folders live under TW_TEST_FOLDERS (the build's own) and go when the process ends; a child
// started by the test inherits them through the environment.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "test_support.h"

namespace {

class OwnFolders final {
public:
    OwnFolders() {
        const char* root = getenv("TW_TEST_FOLDERS");
        if (root == nullptr || *root == '\0') return;
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        std::string pattern = std::string(root) + "/run-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_path = pattern;
        m_owner = getpid();
        for (const char* name :
             {"HOME", "PROGRAMDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = m_path + "/" + name;
            mkdir(folder.c_str(), 0700);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~OwnFolders() {
        // A child made by fork that exits through exit() runs this too: only the maker removes.
        if (m_path.empty() || getpid() != m_owner) return;
        testsupport::RemoveTree(m_path);
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

private:
    std::string m_path;
    pid_t m_owner = 0;
};

// Made before main, destroyed after it (and after the statics made later, which may still write
// their files while they go).
const OwnFolders g_ownFolders;

}  // namespace
