// Writes the seed corpora of the fuzz targets, each in its target's input form, from HAR files:
//   tw_fuzz_seeds OUTDIR HAR...
// For each HAR: the file itself when it is small, and each entry as a HAR of its own; the channel
// records of its transactions as a store operation stream; the store's items as item records and
// as a session file; up to four of its transactions as a packed log folder. The built-in settings
// document is a settings seed.
#include <json/json.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Archive.h"
#include "CaptureStore.h"
#include "HarReader.h"
#include "HttpReader.h"
#include "LogFolderFiles.h"
#include "LogFolderWriter.h"
#include "ReplayRecords.h"
#include "SessionFile.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSeed = 65536;  // the fuzz runs' -max_len
constexpr size_t kMaxEntries = 40;  // per HAR file

bool Write(const fs::path& file, const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaxSeed) return false;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each entry as a HAR of its own, so that a seed stays small enough to mutate quickly.
std::vector<std::string> SingleEntryHars(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return {};
    const Json::Value& log = root["log"];
    if (!log.isObject() || !log["entries"].isArray()) return {};
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::vector<std::string> out;
    for (Json::ArrayIndex i = 0; i < log["entries"].size() && out.size() < kMaxEntries; ++i) {
        Json::Value one = root;
        one["log"]["entries"] = Json::Value(Json::arrayValue);
        one["log"]["entries"].append(log["entries"][i]);
        one["log"].removeMember("pages");
        std::string printed = Json::writeString(writer, one);
        if (printed.size() <= kMaxSeed) out.push_back(std::move(printed));
    }
    return out;
}

// The seeds of one group of transactions (one HAR entry, or the first few of a file).
void WriteSeeds(const fs::path& out, const std::string& name,
                std::vector<ReplayTransaction> transactions, int* written) {
    std::string ops;
    AppSettings settings;
    fuzz::HoldingViews views;
    fuzz::NullTimers timers;
    CaptureStore store(settings, views, timers);
    uint32_t id = 1;
    for (ReplayTransaction& t : transactions) {
        t.Id = id++;
        for (const ReplayRecord& r : BuildRecords(t).Records) {
            fuzz::PutRecord(ops, r.Id, r.Kind, fuzz::AsText(r.Payload));
            HttpReader::DecodeRecord(fuzz::ExactRecord(r.Id, r.Kind, fuzz::AsText(r.Payload)).get(),
                                     &store);
        }
        ops.push_back(static_cast<char>(fuzz::kOpFlush));
    }
    // Select the first item, look at the status bar, clear.
    for (int op : {int{fuzz::kOpSelect}, 1, 0, int{fuzz::kOpStatusPanes}, int{fuzz::kOpClear}})
        ops.push_back(static_cast<char>(op));
    *written += Write(out / "fuzz_record_store" / name, ops);

    store.OnTimer(TIMER_FLUSH);
    std::ostringstream records;
    Archive archive(records);
    for (HttpItem* item : store.Items()) item->Serialize(archive, item->Id);
    *written += Write(out / "fuzz_item_record" / (name + ".records"), records.str());
    std::ostringstream session;
    SessionFileHeader header;
    header.FirstTime = store.Statistics().FirstTime;
    header.LastTime = store.Statistics().LastTime;
    SaveSession(session, header, store.Items());
    *written += Write(out / "fuzz_item_record" / (name + ".session"), session.str());

    // A log folder of up to four transactions, packed.
    char pattern[] = "/tmp/tw-fuzz-seeds-XXXXXX";
    if (!mkdtemp(pattern)) return;
    const fs::path folder = pattern;
    std::string packed;
    for (size_t i = 0; i < transactions.size() && i < fuzz::kLogIds; ++i) {
        ReplayTransaction t = transactions[i];
        t.Id = static_cast<uint32_t>(i + 1);
        if (!WriteLogTransaction(folder, t).Ok) continue;
        for (int kind = 0; kind < fuzz::kLogFileKinds; ++kind) {
            const fs::path file = folder / LogFileName(t.Id, static_cast<LogFile>(kind));
            if (fs::exists(file))
                fuzz::PutLogFile(packed, static_cast<int>(t.Id), kind, i == 3, ReadAll(file));
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    *written += Write(out / "fuzz_log_folder" / name, packed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tw_fuzz_seeds OUTDIR HAR...\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    for (const char* target :
         {"fuzz_record_store", "fuzz_item_record", "fuzz_settings", "fuzz_har", "fuzz_log_folder"})
        fs::create_directories(out / target);

    int written = 0;
    AppSettings builtIn;
    builtIn.ApplyDefaults();
    written += Write(out / "fuzz_settings" / "builtin.xml", builtIn.ToXmlString());

    for (int i = 2; i < argc; ++i) {
        const fs::path har = argv[i];
        const std::string text = ReadAll(har);
        const std::string stem = har.stem().string();
        written += Write(out / "fuzz_har" / (stem + ".har"), text);
        const std::vector<std::string> entries = SingleEntryHars(text);
        std::vector<ReplayTransaction> first;
        for (size_t e = 0; e < entries.size(); ++e) {
            const std::string name = stem + "-" + std::to_string(e);
            written += Write(out / "fuzz_har" / (name + ".har"), entries[e]);
            HarContents parsed = ParseHar(entries[e]);
            if (!parsed.Ok) continue;
            if (first.size() < 4)
                first.insert(first.end(), parsed.Transactions.begin(), parsed.Transactions.end());
            WriteSeeds(out, name, parsed.Transactions, &written);
        }
        if (!first.empty()) WriteSeeds(out, stem + "-first", first, &written);
    }
    std::printf("fuzz seeds: %d files in %s\n", written, out.c_str());
    return written > 0 ? 0 : 1;
}
