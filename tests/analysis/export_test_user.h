// A user who answers the grid exports' dialogs from a script and records what they were shown
// and what the program would have opened.
#pragma once

#include <string>
#include <vector>

#include "app/UiSeams.h"

// Replaces all four UI seams with itself for its lifetime. The constructor keeps the ones that
// were installed and the destructor puts them back, so two instances must be destroyed in the
// reverse order of their creation.
class ExportUser final : public MessagePrompter,
                         public FileChooser,
                         public FolderChooser,
                         public ShellRunner {
public:
    // Each Set call installs this object and returns the seam installed before it, which the
    // member initialisers keep for the destructor.
    ExportUser()
        : m_prompter(SetPrompter(this)),
          m_files(SetFileChooser(this)),
          m_folders(SetFolderChooser(this)),
          m_shell(SetShellRunner(this)) {}
    ~ExportUser() override {
        SetPrompter(m_prompter);
        SetFileChooser(m_files);
        SetFolderChooser(m_folders);
        SetShellRunner(m_shell);
    }
    // Every message is recorded and answered with IDOK, as if the user accepted it.
    int ShowDialog(bool, int, const std::string& text, QWidget*) override {
        Messages.push_back(text);
        return IDOK;
    }
    int ShowSystemBox(const std::string& text, int, bool) override {
        Messages.push_back(text);
        return IDOK;
    }
    std::string ChooseSaveFile(QWidget*, const std::string& name, const std::string&,
                               const std::string&) override {
        OfferedNames.push_back(name);
        return SavePath;
    }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    bool ChooseFolder(QWidget*, const std::string&, const std::string&,
                      std::string* chosen) override {
        *chosen = Folder;
        // Folder is written to chosen even when it is empty, but then false is returned, which
        // callers read as a cancel.
        return !Folder.empty();
    }
    bool Open(const std::string& target) override {
        Opened.push_back(target);
        return true;
    }
    // Always reports failure, so no outside program is ever started.
    bool Run(const std::string&, const std::vector<std::string>&) override { return false; }

    std::string SavePath;  // "" cancels
    std::string Folder;    // "" cancels
    std::vector<std::string> Messages, OfferedNames, Opened;

private:
    MessagePrompter* m_prompter;
    FileChooser* m_files;
    FolderChooser* m_folders;
    ShellRunner* m_shell;
};
