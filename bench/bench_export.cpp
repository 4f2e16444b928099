// The grid exports of 100,000 transactions (the real captures' transactions repeated, bodies
// included, each copy a transaction of its own with later times), on the offscreen platform:
// summary.tsv, headers.txt, the bodies in time order, the bodies as a host and path tree (the
// repeats share the real captures' few hundred files; "Distinct" gives every repeat hosts of its
// own, so the tree holds a file per body), and the workbook copy of a flat grid holding every
// transaction, run as the program runs it (rows read from the grid in slices on the GUI thread,
// the workbook written on a thread of its own, behind the progress window). "Reexport" exports the bodies into a folder that already holds the same export,
// synced to the disk first: every file of the earlier export lies in the way of a new one. The
// bodies lie in file-backed blocks, as a capture keeps them (TW_BENCH_BODIES=heap keeps them on the
// heap instead).
//
// Read ratio: the export's time over writing what it wrote with plain fwrites in the same folder,
// measured in the same iteration: for the files, the file read back, with one fwrite; for the
// body exports, the same files in the same folders read back from the export, each with one
// fwrite (a tree of a few hundred files is set against those files, not against all the bodies'
// bytes). Both start from a file system with nothing waiting to be written (synced before each):
// what the kernel still has to write of earlier work would otherwise throttle or slow whichever
// runs second. The reference runs after the export unless TW_BENCH_REFERENCE_FIRST=1.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GridExport.h"
#include "GridExportCommands.h"
#include "PacketBlocks.h"
#include "app/UiSeams.h"
#include "grid/GridStream.h"
#include "offscreen_main.h"
#include "test_item_har_source.h"
#include "write_reference.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kItems = 100000;

class Session final : public ItemSource {
public:
    const HttpItem* Find(uint32_t id) const override {
        return id > 0 && id <= owned.size() ? owned[id - 1].get() : nullptr;
    }
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;
    size_t bodyBytes = 0;
    size_t realCount = 0;  // transactions of the real captures, repeated
};

bool EnvIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && std::string(set) == value;
}

// Where the copies' bodies lie: blocks in files of a folder of this run, as a capture keeps them.
PacketBlocks* BodyBlocks() {
    static PacketBlocks* blocks = [] {
        if (EnvIs("TW_BENCH_BODIES", "heap")) return static_cast<PacketBlocks*>(nullptr);
        static QTemporaryDir folder;
        auto* made = new PacketBlocks;
        made->SetFolder(folder.path().toStdString());
        return made;
    }();
    return blocks;
}

// Nothing of earlier work left for the kernel to write on the file system of path.
void SyncFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

std::unique_ptr<HttpItem> CopyItem(const HttpItem& from, uint32_t id, int64_t shift) {
    auto item = std::make_unique<HttpItem>();
    item->Id = id;
    for (auto field :
         {&HttpItem::Url, &HttpItem::Scheme, &HttpItem::HttpVersion, &HttpItem::Host,
          &HttpItem::Path, &HttpItem::ExtraInfo, &HttpItem::UserName, &HttpItem::AppName,
          &HttpItem::Method, &HttpItem::Status, &HttpItem::BookmarkComment, &HttpItem::IpAddr,
          &HttpItem::RequestHeader, &HttpItem::RequestContentType, &HttpItem::ResponseHeader,
          &HttpItem::ResponseContentType})
        (*item).*field = from.*field;
    item->Times = from.Times;
    for (int64_t* t : {&item->Times.ConnectStart, &item->Times.ConnectEnd, &item->Times.SendStart,
                       &item->Times.SendEnd, &item->Times.ReceiveStart, &item->Times.ReceiveEnd})
        *t += shift;
    item->RequestContentSize = from.RequestContentSize;
    item->ResponseContentSize = from.ResponseContentSize;
    for (const ContentPacket& p : from.ResponseContent)
        AppendContentPacket(p.Data(), p.Size, item->ResponseContent, BodyBlocks());
    return item;
}

Session& Items() {
    static Session* session = [] {
        auto* s = new Session;
        const auto real = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
        if (real.empty()) return s;
        s->realCount = real.size();
        s->owned.reserve(kItems);
        for (uint32_t id = 1; id <= kItems; ++id) {
            const HttpItem& from = *real[(id - 1) % real.size()];
            const int64_t round = (id - 1) / real.size();
            s->owned.push_back(CopyItem(from, id, round * 3600000));
            s->items.push_back(s->owned.back().get());
            if (from.ResponseContentSize > 0) {
                for (const ContentPacket& p : from.ResponseContent)
                    s->bodyBytes += static_cast<size_t>(p.Size);
            }
        }
        return s;
    }();
    return *session;
}

// Every response body the body exports write, in one buffer.
std::string AllBodies() {
    std::string bytes;
    bytes.reserve(Items().bodyBytes);
    for (const HttpItem* item : Items().items) {
        if (item->ResponseContentSize <= 0) continue;
        for (const ContentPacket& p : item->ResponseContent)
            bytes.append(reinterpret_cast<const char*>(p.Data()), static_cast<size_t>(p.Size));
    }
    return bytes;
}

// One file a body export wrote: its path under the export's folder and its bytes.
struct WrittenFile {
    fs::path relative;
    std::string bytes;
};

std::vector<WrittenFile> ReadTree(const fs::path& root) {
    std::vector<WrittenFile> files;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        if (entry.is_regular_file(ignored))
            files.push_back({fs::relative(entry.path(), root), ReadWholeFile(entry.path())});
    return files;
}

size_t TreeBytes(const std::vector<WrittenFile>& files) {
    size_t bytes = 0;
    for (const WrittenFile& file : files) bytes += file.bytes.size();
    return bytes;
}

// Seconds to write files under root, each folder made once and each file with one fwrite.
double TreeWriteSeconds(const fs::path& root, const std::vector<WrittenFile>& files) {
    const auto start = std::chrono::steady_clock::now();
    std::error_code ignored;
    fs::path made;
    for (const WrittenFile& file : files) {
        const fs::path path = root / file.relative;
        if (path.parent_path() != made) {
            fs::create_directories(path.parent_path(), ignored);
            made = path.parent_path();
        }
        if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
            std::fclose(out);
        }
    }
    return SecondsSince(start);
}

template <typename Run>
void RunExport(benchmark::State& state, bool toFolder, Run run) {
    QTemporaryDir folder;
    const fs::path target = fs::path(folder.path().toStdString()) / (toFolder ? "out" : "out.file");
    const fs::path copy = fs::path(folder.path().toStdString()) / "copy";
    double ratioSum = 0;
    size_t bytes = 0;
    const bool referenceFirst = EnvIs("TW_BENCH_REFERENCE_FIRST", "1");
    // What the reference writes: the file, or the body files, that the export wrote last.
    std::string written;
    std::vector<WrittenFile> files;
    std::error_code ignored;
    if (toFolder && referenceFirst) {
        // The first reference needs the files before the first timed export.
        fs::create_directory(target);
        run(target.string());
        files = ReadTree(target);
        fs::remove_all(target, ignored);
    }
    for (auto _ : state) {
        if (toFolder) fs::create_directory(target);
        const auto writeReference = [&] {
            SyncFileSystem(folder.path().toStdString());
            return toFolder ? TreeWriteSeconds(copy, files) : FwriteSeconds(copy.string(), written);
        };
        double reference = 0;
        if (referenceFirst && toFolder) reference = writeReference();
        SyncFileSystem(folder.path().toStdString());
        const auto start = std::chrono::steady_clock::now();
        const ExportOutcome outcome = run(target.string());
        const double exported = SecondsSince(start);
        if (!outcome.Complete()) state.SkipWithError("export failed");
        if (toFolder) {
            files = ReadTree(target);
            bytes = TreeBytes(files);
        } else {
            written = ReadWholeFile(target.string());
            bytes = written.size();
        }
        // Removed before the next sync writes it out: where the disk is told of every freed
        // block, removing 100,000 files that have reached it takes minutes.
        fs::remove_all(target, ignored);
        if (!referenceFirst || !toFolder) reference = writeReference();
        fs::remove_all(copy, ignored);

        state.SetIterationTime(exported);
        ratioSum += exported / reference;
    }
    state.counters["ratio"] = ratioSum / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["items"] = static_cast<double>(Items().items.size());
    if (toFolder) state.counters["files"] = static_cast<double>(files.size());
}

void BM_ExportSummaryTsv(benchmark::State& state) {
    RunExport(state, false,
              [](const std::string& path) { return WriteSummaryTsv(Items().items, path); });
}
void BM_ExportHeaders(benchmark::State& state) {
    RunExport(state, false,
              [](const std::string& path) { return WriteHeadersText(Items().items, path); });
}
void BM_ExportContentChronological(benchmark::State& state) {
    RunExport(state, true, [](const std::string& folder) {
        return WriteContentChronological(Items().items, folder);
    });
}
void BM_ExportContentStructure(benchmark::State& state) {
    RunExport(state, true, [](const std::string& folder) {
        return WriteContentStructure(Items().items, folder);
    });
}
// While it lives, each repeat of the real captures lies under hosts of its own: the tree export
// writes a file per body, in folders that change from one item to the next.
class DistinctHosts final {
public:
    DistinctHosts() {
        for (HttpItem* item : Items().items) {
            m_hosts.emplace_back(item->Host);
            const size_t round = (item->Id - 1) / Items().realCount;
            item->Host = "r" + std::to_string(round) + "." + m_hosts.back();
        }
    }
    ~DistinctHosts() {
        for (size_t i = 0; i < m_hosts.size(); ++i) Items().items[i]->Host = m_hosts[i];
    }
    DistinctHosts(const DistinctHosts&) = delete;
    DistinctHosts& operator=(const DistinctHosts&) = delete;

private:
    std::vector<std::string> m_hosts;
};

void BM_ExportContentStructureDistinct(benchmark::State& state) {
    const DistinctHosts distinct;
    RunExport(state, true, [](const std::string& folder) {
        return WriteContentStructure(Items().items, folder);
    });
}

// The body export run again into the folder of an earlier one, once that has reached the disk:
// replacing a file whose blocks are on the disk must not cost what freeing them costs where the
// disk is told of every freed block. The folder is kept from one iteration to the next, each
// export finding the files of the one before. Removing it at the end frees every file's blocks:
// cleanup_s says how long that took (seconds to minutes on such a disk).
template <typename Run>
void RunReexport(benchmark::State& state, Run run) {
    QTemporaryDir folder;
    const fs::path target = fs::path(folder.path().toStdString()) / "out";
    const fs::path copy = fs::path(folder.path().toStdString()) / "copy";
    const std::string written = AllBodies();
    const bool referenceFirst = EnvIs("TW_BENCH_REFERENCE_FIRST", "1");
    fs::create_directory(target);
    if (!run(target.string()).Complete()) state.SkipWithError("the first export failed");
    double ratioSum = 0;
    for (auto _ : state) {
        const auto writeReference = [&] {
            SyncFileSystem(folder.path().toStdString());
            const double seconds = FwriteSeconds(copy.string(), written);
            std::error_code ignored;
            fs::remove(copy, ignored);
            return seconds;
        };
        double reference = referenceFirst ? writeReference() : 0;
        SyncFileSystem(folder.path().toStdString());
        const auto start = std::chrono::steady_clock::now();
        const ExportOutcome outcome = run(target.string());
        const double exported = SecondsSince(start);
        if (!outcome.Complete()) state.SkipWithError("export failed");
        if (!referenceFirst) reference = writeReference();
        state.SetIterationTime(exported);
        ratioSum += exported / reference;
    }
    state.counters["ratio"] = ratioSum / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(written.size()) / 1e6;
    state.counters["items"] = static_cast<double>(Items().items.size());
    const auto cleanStart = std::chrono::steady_clock::now();
    std::error_code ignored;
    fs::remove_all(target, ignored);
    state.counters["cleanup_s"] = SecondsSince(cleanStart);
}

void BM_ReexportContentChronological(benchmark::State& state) {
    RunReexport(state, [](const std::string& folder) {
        return WriteContentChronological(Items().items, folder);
    });
}
void BM_ReexportContentStructureDistinct(benchmark::State& state) {
    const DistinctHosts distinct;
    RunReexport(state, [](const std::string& folder) {
        return WriteContentStructure(Items().items, folder);
    });
}
// The workbook's file is the one the save dialog names; the desktop is not asked to open it.
class WorkbookPath final : public FileChooser {
public:
    std::string path;
    std::string ChooseSaveFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return path;
    }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
};

class NoDesktop final : public ShellRunner {
public:
    bool Open(const std::string&) override { return true; }
    bool Run(const std::string&, const std::vector<std::string>&) override { return true; }
};

void BM_ExportGridWorkbook(benchmark::State& state) {
    CGridStream grid(Items());
    for (HttpItem* item : Items().items)
        grid.AddItem(item, Items().items.front()->Times.GetStartTime());
    grid.RefreshKeepSelection(true);
    WorkbookPath chooser;
    NoDesktop desktop;
    FileChooser* oldChooser = SetFileChooser(&chooser);
    ShellRunner* oldShell = SetShellRunner(&desktop);
    RunExport(state, false, [&](const std::string& path) {
        chooser.path = path;
        ExportToExcel(&grid, nullptr);
        ExportOutcome outcome;
        outcome.FileWritten = fs::exists(path);
        if (!outcome.FileWritten) outcome.Error = "no workbook";
        return outcome;
    });
    SetFileChooser(oldChooser);
    SetShellRunner(oldShell);
}

}  // namespace

BENCHMARK(BM_ExportSummaryTsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ExportHeaders)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ExportContentChronological)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK(BM_ExportContentStructure)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ExportContentStructureDistinct)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK(BM_ReexportContentChronological)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK(BM_ReexportContentStructureDistinct)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK(BM_ExportGridWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv, "bench_export", [] {
        if (Items().items.size() != kItems) {
            std::fprintf(stderr, "the shared captures were not found\n");
            return false;
        }
        std::fprintf(stderr, "%zu transactions, %.1f MB of response bodies\n", Items().items.size(),
                     static_cast<double>(Items().bodyBytes) / 1e6);
        return true;
    });
}
