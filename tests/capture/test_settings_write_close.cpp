// A settings file whose last bytes only the close of the file could not keep (a full or
// failing disk, a network folder) is not written, and the reason given is the close's own.
#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/test_support.h"
#include "SettingsBase.h"

namespace {
std::atomic<bool> g_failSettingsClose{false};
}  // namespace

// Stands in for the C library's close in this program: the close of a settings file being
// written fails with EIO once asked to, after really closing it, as a failing disk would.
extern "C" int close(int fd) {
    if (g_failSettingsClose.load()) {
        char link[64];
        char target[PATH_MAX] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0 && std::strstr(target, "/.settings.xml.") != nullptr) {
            ::syscall(SYS_close, fd);
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_close, fd));
}

namespace {

TEST(SettingsWriteClose, AFailedCloseIsReportedWithItsOwnReason) {
    testsupport::TempFolder folder("tw-settings-close");
    const std::string settings = (folder.Path() / "TracewellPro").string();
    std::string error;
    ASSERT_TRUE(WriteSettingsFile(settings, "<TracewellPro/>", {}, &error)) << error;
    // What an earlier call left in errno must not stand for the close's reason.
    errno = 0;
    g_failSettingsClose = true;
    const bool wrote =
        WriteSettingsFile(settings, "<TracewellPro><Changed/></TracewellPro>", {}, &error);
    g_failSettingsClose = false;
    EXPECT_FALSE(wrote);
    EXPECT_THAT(error, ::testing::HasSubstr(std::strerror(EIO)));
    EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("Success")));
    // The file as it was, and no half-written copy beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
