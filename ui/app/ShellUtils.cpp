/*
 * Carries out the header's desktop actions through the replaceable shell and folder seams, and
 * adds the messages the user sees when something cannot be opened or found. The watched opener
 * reports failure in two ways: a false return means the desktop refused at once, and a later
 * callback means the opener ran but found no program. Help documents are looked up in the help
 * folders before opening, and a parameter string is split into arguments before a program starts.
 */
#include "ShellUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "MessageBoxDlg.h"
#include "UiSeams.h"

namespace {

// The parent for the message boxes is whichever of the program's windows is active at the moment
// the message is shown.
QWidget* MainWindow() { return QApplication::activeWindow(); }

}  // namespace

namespace {

// Without a web browser or viewer the desktop writes its reason to the program's error output
// only, which the user never sees.
void ReportNotOpened(const std::string& target) {
    ShowMessage(false, kIconWarning,
                "No web browser or viewer could be started to open:\n\n" + target +
                    "\n\nCopy it into a web browser or open it with a program of your choice.",
                MainWindow());
}

// The desktop's opener ran, and found no program for the target.
void ReportOpenerFailed(const std::string& target, const std::string& reason) {
    ShowMessage(false, kIconWarning,
                "No program on this computer could open:\n\n" + target + "\n\n(" + reason +
                    ")\n\nInstall a web browser or a viewer for this kind of file, or open it "
                    "with a program of your choice.",
                MainWindow());
}

bool OpenWatched(const std::string& target) {
    // The lambda copies target because the failure report can arrive after this call has returned.
    return Shell().OpenWatched(
        target, [target](const std::string& reason) { ReportOpenerFailed(target, reason); });
}

}  // namespace

bool OpenInShell(const std::string& target) {
    if (OpenWatched(target)) return true;
    ReportNotOpened(target);
    return false;
}

std::string ProgramFolder() {
    return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

std::vector<std::string> HelpFolders() {
    const std::string program = ProgramFolder();
    return {program, program + "/" + TW_DATA_FROM_BINDIR};
}

bool OpenHelpDocument(const std::string& fileName, const std::string& fallbackUrl) {
    // The desktop reports a missing file only after it has started its viewer, so the program
    // checks first; otherwise the fallback would never be used.
    std::string path;
    for (const std::string& folder : HelpFolders()) {
        // The joined path is cleaned, so a relative part of the second help folder such as ".." is
        // resolved before the file test.
        const QFileInfo info(QDir::cleanPath(QString::fromUtf8((folder + "/" + fileName).c_str())));
        if (info.isFile() && info.isReadable()) {
            path = info.filePath().toUtf8().toStdString();
            break;
        }
    }
    // A document that exists but whose opener cannot be started also falls through to the fallback
    // address, when one is given.
    const bool opened = !path.empty() && OpenWatched(path);
    if (!opened && !fallbackUrl.empty()) return OpenInShell(fallbackUrl);
    // A document that is not there is named as asked for.
    if (!opened) ReportNotOpened(path.empty() ? fileName : path);
    return opened;
}

namespace {

std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> arguments;
    // For example, the string -x "a b" becomes the two arguments -x and a b.
    for (const QString& a : QProcess::splitCommand(QString::fromUtf8(parameters.c_str())))
        arguments.push_back(a.toUtf8().toStdString());
    return arguments;
}

}  // namespace

void RunWithParameters(const std::string& file, const std::string& parameters) {
    Shell().Run(file, SplitParameters(parameters));
}

bool RunWithParameters(const std::string& file, const std::string& parameters,
                       std::function<void()> onExit) {
    return Shell().RunWatched(file, SplitParameters(parameters), std::move(onExit));
}

std::string FindWinMerge() {
    // The first tool found on the PATH is returned, so the order of this list sets the preference.
    for (const char* tool : {"meld", "kdiff3", "kompare"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!path.isEmpty()) return path.toUtf8().toStdString();
    }
    // The offer to explain installation comes only when no tool is found, and the caller gets an
    // empty path whatever the answer.
    if (ShowMessage(true, kIconQuestion,
                    "Tracewell uses a compare tool (Meld, KDiff3 or Kompare) to perform the "
                    "comparison, and none of them is installed. Would you like to know how to "
                    "install one now?",
                    MainWindow()) == IDOK) {
        ShowMessage(false, kIconInformation,
                    "Install one of them with your distribution's package manager, for example:\n\n"
                    "    sudo apt install meld\n\nThen compare the items again.",
                    MainWindow());
    }
    return {};
}

bool BrowseForFolder(std::string& path, QWidget* owner) {
    std::string chosen;
    // An empty choice is treated like a cancel, so path is never replaced by an empty string.
    if (!Folders().ChooseFolder(owner, "Select a Folder", path, &chosen) || chosen.empty())
        return false;
    path = chosen;
    return true;
}
