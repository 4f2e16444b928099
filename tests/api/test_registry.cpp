// The registry store: hives as files under the environment's folders, the merged classes view,
// atomic and locked writes across processes, and damaged hive files.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "api_test_support.h"
#include "tw_winreg.h"

using namespace apitest;

namespace {

// The key is created or opened, then the value is stored with its terminator (size + 1). The first
// failing status is returned.
LSTATUS SetString(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY h = nullptr;
    LSTATUS s = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (s != ERROR_SUCCESS) return s;
    s = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD(value.size() + 1));
    RegCloseKey(h);
    return s;
}

// On failure the status code comes back in angle brackets, for example "<2>" for
// ERROR_FILE_NOT_FOUND, so tests can compare results as text.
std::string GetString(HKEY root, const char* key, const char* name = nullptr) {
    char buffer[256];
    DWORD size = sizeof buffer;
    LSTATUS s = RegGetValueA(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    return s == ERROR_SUCCESS ? std::string(buffer) : "<" + std::to_string(s) + ">";
}

TEST(Registry, HivesLiveWhereTheEnvironmentSays) {
    PrivateEnvironment env("hives");
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Demo", "Name", "machine"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Demo", "Name", "user"), ERROR_SUCCESS);
    // Both hive files exist only after the first write into each root.
    EXPECT_TRUE(fs::exists(env.MachineHive()));
    EXPECT_TRUE(fs::exists(env.UserHive()));
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\demo", "name"), "machine")
        << "names compare without regard to case";
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Demo", "Name"), "user");
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Demo", "Other"), "<2>");
}

TEST(Registry, ClassesRootPutsTheUsersClassesFirst) {
    PrivateEnvironment env("classes");
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\A.Prog", nullptr, "machine A"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\B.Prog", nullptr, "machine B"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\B.Prog", nullptr, "user B"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\C.Prog", nullptr, "user C"),
              ERROR_SUCCESS);
    // A.Prog is only in the machine hive, B.Prog in both (the user's wins), and C.Prog only in the
    // user's. The lookup ignores case, as "b.prog" shows.
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "A.Prog"), "machine A");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "b.prog"), "user B");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "C.Prog"), "user C");

    // Enumeration lists both hives' keys, each once.
    std::vector<std::string> names;
    char name[256];
    // The loop stops at the first failure, ERROR_NO_MORE_ITEMS. size is reset on each pass because
    // the call overwrites it with the name's length.
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    // B.Prog, present in both hives, must appear only once, and the list is expected in this
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"A.Prog", "B.Prog", "C.Prog"}));

    // A write through the merged view goes where the key is; a new key goes to the machine.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "C.Prog", "V", "1"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Classes\\C.Prog", "V"), "1");
    // D.Prog exists in neither hive, so the new key, and its subkey Sub, go to the machine's
    // classes.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "D.Prog\\Sub", nullptr, "new"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\D.Prog\\Sub"), "new");

    // Deleting the user's key uncovers the machine's.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "B.Prog"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "B.Prog"), "machine B");
}

TEST(Registry, DeletingKeysAndStaleHandles) {
    PrivateEnvironment env("delete");
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\T\\A\\B", "x", "1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\T\\A"), ERROR_ACCESS_DENIED)
        << "a key with subkeys needs the tree delete";
    // The handle is opened on B before its parent's tree is deleted. Queries through it then
    // report ERROR_KEY_DELETED, though closing it still succeeds.
    HKEY held = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T\\A\\B", 0, KEY_READ, &held),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\T\\A"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(held, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
    HKEY t = nullptr;
    // The tree delete removes only A and below, so its parent T stays.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, KEY_READ, &t), ERROR_SUCCESS);
    RegCloseKey(t);
    // A second delete of a tree that is gone reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\T\\A"), ERROR_FILE_NOT_FOUND);

    // Values of any bytes, including odd names, survive the file.
    const std::string binary("\0\x01 %@\\\n\xff", 8);
    // The value data was built with an explicit length of 8, so its leading NUL and 0xFF byte are
    // kept.
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Odd name %@", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, "with space\\@", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(binary.data()), DWORD(binary.size())),
              ERROR_SUCCESS);
    char out[16];
    // A 4-byte buffer is too small for 8 bytes, so the query reports ERROR_MORE_DATA and sets size
    // to 8. The next query reuses that size. The value name matches without regard to case.
    size = 4;
    EXPECT_EQ(
        RegQueryValueExA(h, "WITH SPACE\\@", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    DWORD type = 0;
    ASSERT_EQ(
        RegQueryValueExA(h, "with space\\@", nullptr, &type, reinterpret_cast<BYTE*>(out), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::string(out, size), binary);
    RegCloseKey(h);
}

// Four forked children each write 25 differently named values into one machine key. The parent
// then expects all 100 values, so no child's write may replace another's.
TEST(Registry, ConcurrentWritersLoseNothing) {
    PrivateEnvironment env("writers");
    constexpr int kProcesses = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int v = 0; v < kValues; ++v)
                failures += SetString(HKEY_LOCAL_MACHINE, "Software\\Shared",
                                      ("p" + std::to_string(p) + "v" + std::to_string(v)).c_str(),
                                      "x") != ERROR_SUCCESS;
            // _exit ends the child without running the gtest and static teardown copied from the
            // parent. The exit status is 1 if any write failed.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int v = 0; v < kValues; ++v)
            EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Shared",
                                ("p" + std::to_string(p) + "v" + std::to_string(v)).c_str()),
                      "x");
    // No temporary file is left beside the hive.
    for (const auto& e : fs::directory_iterator(env.MachineHive().parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

TEST(Registry, DamagedHiveIsReportedAndKept) {
    PrivateEnvironment env("damaged");
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Keep", nullptr, "1"), ERROR_SUCCESS);
    // The user hive is replaced with text the parser rejects. Reads and writes through that hive
    // then report ERROR_BADDB.
    const std::string damaged = "TWREG 1\nK Software\nV @ 1 zz\n";
    std::ofstream(env.UserHive(), std::ios::trunc) << damaged;
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Keep"),
              "<" + std::to_string(ERROR_BADDB) + ">");
    // The failed write leaves the file untouched, as the byte-for-byte comparison below checks.
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Other", nullptr, "2"), ERROR_BADDB);
    std::ifstream in(env.UserHive());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, damaged) << "a hive that cannot be read must not be overwritten";
    // The machine's hive is unaffected.
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Fine", nullptr, "3"), ERROR_SUCCESS);
}

// X.Y leads through CurVer to X.Y.2 and then to its CLSID. L1 and L2 name each other, so that
// lookup must stop with CO_E_CLASSSTRING instead of going round for ever, the same answer as a
// ProgID that is absent.
TEST(Registry, ProgIdFollowsCurVerAndStopsOnALoop) {
    PrivateEnvironment env("progid");
    const std::string clsid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\X.Y.2\\CLSID", nullptr, clsid),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\X.Y\\CurVer", nullptr, "X.Y.2"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\L1\\CurVer", nullptr, "L2"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Classes\\L2\\CurVer", nullptr, "L1"),
              ERROR_SUCCESS);
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"X.Y", &found), S_OK);
    OLECHAR text[39];
    StringFromGUID2(found, text, 39);
    EXPECT_EQ(std::u16string(text), Wide(clsid));
    EXPECT_EQ(CLSIDFromProgID(u"L1", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Nothing.Here", &found), CO_E_CLASSSTRING);
}

}  // namespace
