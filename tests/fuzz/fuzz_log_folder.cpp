// The log-folder reader: the input packs the files of a small log folder (fuzz_support.h), which
// is written to a scratch folder and imported as Import Logs does it, into the item store.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CaptureStore.h"
#include "ImportEvents.h"
#include "LogFolderFiles.h"
#include "LogImporter.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tw-fuzz-log-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        // The scratch folder goes with the process, also when the fuzzer stops it.
        static const fs::path made = pattern;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(made, ec);
        });
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = Scratch();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
    const fs::path sub = root / "sub";

    fuzz::Input in(data, size);
    for (int files = 0; !in.Empty() && files < 40; ++files) {
        const uint8_t selector = in.Byte();
        const uint32_t length = in.UInt32();
        const std::string_view contents = in.Bytes(length);
        const int which = (selector & 0x7F) % (fuzz::kLogFileKinds * fuzz::kLogIds);
        const uint32_t id = static_cast<uint32_t>(which / fuzz::kLogFileKinds + 1);
        const auto kind = static_cast<LogFile>(which % fuzz::kLogFileKinds);
        const fs::path folder = (selector & 0x80) ? sub : root;
        fs::create_directories(folder, ec);
        std::ofstream(folder / LogFileName(id, kind), std::ios::binary)
            .write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }

    static const AppSettings settings;
    fuzz::HoldingViews views;
    fuzz::NullTimers timers;
    CaptureStore store(settings, views, timers);
    ImportEvents events(store);
    LogImporter importer(&events);
    const LogImportResult result = importer.Import(root);
    if (!result.Ok || result.Imported > result.Found) __builtin_trap();
    store.OnTimer(TIMER_FLUSH);
    ComputeStatusPanes(store, settings, nullptr);
    return 0;
}
