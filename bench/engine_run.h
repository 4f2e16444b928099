// The replay engine as a child process generating traffic, for the benchmarks that feed the main
// frame from it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../tests/platform/child_process.h"

// Starts the engine generating count transactions (with the extra arguments, e.g. a rate) and a
// thread that raises `done` when it reports the last transaction sent.
struct EngineRun {
    ChildProcess engine;
    std::atomic<bool> done{false};
    std::thread watcher;
    EngineRun(const std::string& count, const std::string& settingsDir,
              std::vector<std::string> extra = {})
        : engine(Arguments(count, settingsDir, std::move(extra))) {}
    bool Start() {
        if (engine.ReadLine(120000).rfind("engine: ready", 0) != 0) return false;
        watcher = std::thread([this] {
            // Only the report line or the engine's end: a long run (a million transactions into
            // the grids) can go many minutes without a line, and taking that quiet for the end
            // would stop the pump while the engine still waits for its records to be taken.
            for (;;) {
                std::string line = engine.ReadLine(600000);
                if (line.rfind("engine: sent", 0) == 0 || (line.empty() && engine.ended())) break;
            }
            done = true;
        });
        return true;
    }
    ~EngineRun() {
        if (watcher.joinable()) watcher.join();
        engine.Wait();
    }

private:
    static std::vector<std::string> Arguments(const std::string& count,
                                              const std::string& settingsDir,
                                              std::vector<std::string> extra) {
        std::vector<std::string> args = {TW_REPLAY_PATH, "--generate", count, "--settings-dir",
                                         settingsDir};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};
