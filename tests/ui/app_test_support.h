// Shared set-up of the application tests: a private profile, settings folder and kernel-object
// namespace per process, fakes for the prompts, choosers and shell, and the replay engine as a
// second process that prints what it receives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "EngineCommand.h"
#include "app/UiSeams.h"

namespace apptest {

namespace fs = std::filesystem;

// Points everything the program would touch for real at a fresh folder of this process: the
// kernel objects, $PROGRAMDATA (settings.xml) and the QSettings profile. Runs before the first
// channel object is opened and before the QApplication exists.
inline const fs::path& TestRoot() {
    static const fs::path root = [] {
        const std::string pid = std::to_string(getpid());
        fs::path dir = fs::temp_directory_path() / ("tw-app-test-" + pid);
        fs::remove_all(dir);
        fs::create_directories(dir / "programdata");
        fs::create_directories(dir / "config");
        setenv("TW_KOBJ_NAMESPACE", ("app-test-" + pid).c_str(), 1);
        setenv("PROGRAMDATA", (dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir / "config").string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((dir / "config").string()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("tw-app-test-" + std::to_string(getpid())),
                           ec);
        });
        return dir;
    }();
    return root;
}

// The folder the program reads settings.xml from.
inline fs::path SettingsFolder() { return TestRoot() / "programdata" / "TracewellPro"; }

inline QApplication& App() {
    TestRoot();
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing it down during static destruction races Qt's own globals.
    static QApplication* app = new QApplication(argc, argv);
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    return *app;
}

using testsupport::ReadFile;
using testsupport::WriteFile;

struct Shown {
    bool systemBox;
    bool withCancel;  // for a system box: Yes/No
    int iconKind;
    std::string text;
};

class FakePrompter final : public MessagePrompter {
public:
    FakePrompter() { m_old = SetPrompter(this); }
    ~FakePrompter() override { SetPrompter(m_old); }

    int ShowDialog(bool withCancel, int iconKind, const std::string& text, QWidget*) override {
        shown.push_back({false, withCancel, iconKind, text});
        return Next(IDCANCEL);
    }
    int ShowSystemBox(const std::string& text, int iconKind, bool yesNo) override {
        shown.push_back({true, yesNo, iconKind, text});
        return yesNo ? Next(IDNO) : IDOK;
    }

    std::deque<int> answers;  // answered in order; then the cautious answer
    std::vector<Shown> shown;

private:
    int Next(int fallback) {
        if (answers.empty()) return fallback;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    MessagePrompter* m_old;
};

class FakeFiles final : public FileChooser {
public:
    FakeFiles() { m_old = SetFileChooser(this); }
    ~FakeFiles() override { SetFileChooser(m_old); }

    std::string ChooseSaveFile(QWidget*, const std::string& name, const std::string& filter,
                               const std::string& suffix) override {
        calls.push_back("save " + name + " | " + filter + " | " + suffix);
        return answer;
    }
    std::string ChooseOpenFile(QWidget*, const std::string& name, const std::string& filter,
                               const std::string& suffix) override {
        calls.push_back("open " + name + " | " + filter + " | " + suffix);
        return answer;
    }

    std::string answer;  // "" cancels
    std::vector<std::string> calls;

private:
    FileChooser* m_old;
};

class FakeFolders final : public FolderChooser {
public:
    FakeFolders() { m_old = SetFolderChooser(this); }
    ~FakeFolders() override { SetFolderChooser(m_old); }
    bool ChooseFolder(QWidget*, const std::string& title, const std::string& initial,
                      std::string* chosen) override {
        seenTitle = title;
        seenInitial = initial;
        if (answer.empty()) return false;
        *chosen = answer;
        return true;
    }
    std::string answer, seenTitle, seenInitial;

private:
    FolderChooser* m_old;
};

class FakeShell final : public ShellRunner {
public:
    FakeShell() { m_old = SetShellRunner(this); }
    ~FakeShell() override { SetShellRunner(m_old); }

    bool Open(const std::string& target) override {
        opened.push_back(target);
        return openResult;
    }
    bool Run(const std::string& program, const std::vector<std::string>& arguments) override {
        std::string line = program;
        for (const auto& a : arguments) line += " [" + a + "]";
        runs.push_back(line);
        return true;
    }

    bool openResult = true;
    std::vector<std::string> opened;
    std::vector<std::string> runs;

private:
    ShellRunner* m_old;
};

// What the engine printed that it received.
struct Received {
    std::vector<std::string> documents;  // settings documents, whole
    std::vector<std::string> commands;   // "Command=1 IntVal=0 StrVal="
};

// The replay engine keeping settings.xml in the program's settings folder.
class Engine final {
public:
    Engine()
        : m_process({TW_REPLAY_PATH, "--generate", "3", "--print", "--stay", "--settings-dir",
                     SettingsFolder().string()}) {}

    bool AwaitReady() {
        testsupport::AwaitOptions options;
        options.timeoutMs = 30000;
        return testsupport::AwaitLine(m_process, "engine: ready", nullptr, options);
    }

    // Reads until at least the given numbers of documents and commands came (or 30 s passed
    // without a line).
    Received Read(size_t documents, size_t commands) {
        Received r;
        while (r.documents.size() < documents || r.commands.size() < commands)
            if (!ReadOne(&r)) break;
        return r;
    }

    // Sends a marker command and reads up to it: what arrives before it was sent before it, so a
    // document that is not expected shows here.
    Received ReadUntilQuiet() {
        static int marker = 0;
        EngineCommand m;
        m.Command = 99;
        m.IntVal = ++marker;
        m.Send();
        const std::string stop = "Command=99 IntVal=" + std::to_string(marker) + " ";
        Received r;
        for (;;) {
            if (!ReadOne(&r)) {
                ADD_FAILURE() << "the marker never arrived";
                break;
            }
            if (!r.commands.empty() && r.commands.back().rfind(stop, 0) == 0) {
                r.commands.pop_back();
                break;
            }
        }
        return r;
    }

    void Stop() {
        m_process.Signal(SIGTERM);
        m_process.Wait();
    }

private:
    bool ReadOne(Received* r) {
        for (;;) {
            std::string l = m_process.ReadLine(30000);
            if (l.empty()) return false;
            if (l.rfind("command: ", 0) == 0) {
                r->commands.push_back(l.substr(9));
                return true;
            }
            if (l.rfind("settings: ", 0) == 0 && l.find(" bytes") != std::string::npos &&
                l.find("malformed") == std::string::npos) {
                std::string body;
                int empties = 0;
                for (;;) {
                    std::string b = m_process.ReadLine(30000);
                    if (b == "settings: end") break;
                    // A settings document has no blank lines; many in a row mean the engine is
                    // gone.
                    if (b.empty() && ++empties > 100) return false;
                    body += b + "\n";
                }
                if (!body.empty()) body.pop_back();
                r->documents.push_back(body);
                return true;
            }
        }
    }

    ChildProcess m_process;
};

}  // namespace apptest
