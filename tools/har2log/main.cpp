// har2log: converts HAR captures into a log folder that the replay engine and Import Logs read.
//
//   har2log OUTPUT_FOLDER FILE.har...
//
// Transaction ids run from 1 across all files in the order given. Files of the same ids already
// in the folder are replaced. A file that cannot be read or is not a valid HAR is reported and
// skipped; the exit status is then 1.
#include <cstdio>
#include <string>

#include "HarReader.h"
#include "LogFolderWriter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FILE.har...\n", argv[0]);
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
