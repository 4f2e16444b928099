// What the UI asks of the user and of the desktop goes through these small interfaces, so that
// tests can answer prompts and choosers without a modal loop and see what would have been opened.
// The default implementations are Qt's; a Set function with nullptr restores them.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Icon kinds of the message dialog: the values of the Windows message-box icon flags.
enum MessageIconKind : int {
    kIconError = 16,
    kIconQuestion = 32,
    kIconWarning = 48,
    kIconInformation = 64,
};

// Dialog results, the Windows values (the Windows headers have them as macros).
#ifndef IDOK
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
#endif

class MessagePrompter {
public:
    virtual ~MessagePrompter() = default;
    // The program's own message dialog, modal; IDOK or IDCANCEL.
    virtual int ShowDialog(bool withCancel, int iconKind, const std::string& text,
                           QWidget* parent) = 0;
    // The system message box captioned with the application name, on top of every window.
    // With yesNo it asks Yes/No and returns IDYES or IDNO; otherwise it shows OK and returns IDOK.
    virtual int ShowSystemBox(const std::string& text, int iconKind, bool yesNo) = 0;
};

// Filters are Qt's form: "Tracewell Settings (*.xml);;All Files (*)".
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // "" when the user cancelled. The save dialog asks before overwriting.
    virtual std::string ChooseSaveFile(QWidget* parent, const std::string& defaultName,
                                       const std::string& filter,
                                       const std::string& defaultSuffix) = 0;
    virtual std::string ChooseOpenFile(QWidget* parent, const std::string& defaultName,
                                       const std::string& filter,
                                       const std::string& defaultSuffix) = 0;
};

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // False when cancelled. `initial` may be empty.
    virtual bool ChooseFolder(QWidget* owner, const std::string& title, const std::string& initial,
                              std::string* chosen) = 0;
};

class ShellRunner {
public:
    virtual ~ShellRunner() = default;
    // Opens a file, document or web address with the desktop's default program; false when the
    // desktop refused.
    virtual bool Open(const std::string& target) = 0;
    // As Open, and when the desktop's opener started but then found nothing to open the target
    // with (no browser, no viewer for the type), calls onFailed on the GUI thread with the
    // opener's reason. A runner that cannot tell never calls it.
    virtual bool OpenWatched(const std::string& target,
                             std::function<void(const std::string& reason)> onFailed) {
        (void)onFailed;
        return Open(target);
    }
    // Starts a program with its arguments, detached; false when it could not be started.
    virtual bool Run(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // As Run, and calls onExit on the GUI thread once the program has ended (never when it could
    // not be started). A runner that cannot watch its programs never calls onExit.
    virtual bool RunWatched(const std::string& program, const std::vector<std::string>& arguments,
                            std::function<void()> onExit) {
        (void)onExit;
        return Run(program, arguments);
    }
};

MessagePrompter& Prompter();
FileChooser& Files();
FolderChooser& Folders();
ShellRunner& Shell();

// Each returns the replaced implementation (nullptr when it was the default).
MessagePrompter* SetPrompter(MessagePrompter* prompter);
FileChooser* SetFileChooser(FileChooser* chooser);
FolderChooser* SetFolderChooser(FolderChooser* chooser);
ShellRunner* SetShellRunner(ShellRunner* runner);
