// har2log: converts HAR captures into a log folder that the replay engine and Import Logs read.
//
//   har2log OUTPUT_FOLDER FILE.har...
//
// Transaction ids run from 1 across all files in the order given. Files of the same ids already
// in the folder are replaced. A file that cannot be read or is not a valid HAR is reported and
// skipped; the exit status is then 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "HarReader.h"
#include "LogFolderWriter.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: har2log OUTPUT_FOLDER FILE.har...\n\n"
                "Converts HAR captures into a log folder that tw_replay --log-folder and\n"
                "TracewellUI's Import Logs read. Transaction ids run from 1 across the files in\n"
                "the order given; files of the same ids already in the folder are replaced. A\n"
                "file that is not valid HAR is reported and skipped; the exit status is then 1.\n");
            return 0;
        }
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: har2log OUTPUT_FOLDER FILE.har...\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    int status = 0;
    uint32_t nextId = 1;
    for (int i = 2; i < argc; ++i) {
        HarOptions options;
        options.FirstId = nextId;
        const HarContents har = ReadHarFile(argv[i], options);
        if (!har.Ok) {
            std::fprintf(stderr, "har2log: %s\n", har.Error.c_str());
            status = 1;
            continue;
        }
        for (const ReplayTransaction& t : har.Transactions) {
            const LogWriteResult written = WriteLogTransaction(output, t);
            if (!written.Ok) {
                std::fprintf(stderr, "har2log: %s\n", written.Error.c_str());
                return 1;
            }
        }
        nextId += static_cast<uint32_t>(har.Transactions.size());
        std::printf("%s: %zu transactions\n", argv[i], har.Transactions.size());
    }
    return status;
}
