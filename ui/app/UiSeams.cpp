#include "UiSeams.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include "MessageBoxDlg.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QMessageBox::Icon BoxIcon(int iconKind) {
    switch (iconKind) {
        case kIconError:
            return QMessageBox::Critical;
        case kIconQuestion:
            return QMessageBox::Question;
        case kIconWarning:
            return QMessageBox::Warning;
        default:
            return QMessageBox::Information;
    }
}

class QtPrompter final : public MessagePrompter {
public:
    int ShowDialog(bool withCancel, int iconKind, const std::string& text,
                   QWidget* parent) override {
        CMessageBoxDlg dialog(withCancel, iconKind, text, parent);
        dialog.exec();
        return dialog.Result();
    }

    int ShowSystemBox(const std::string& text, int iconKind, bool yesNo) override {
        QMessageBox box(BoxIcon(iconKind), QApplication::applicationName(), Q(text),
                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        const int answer = box.exec();
        if (!yesNo) return IDOK;
        return answer == QMessageBox::Yes ? IDYES : IDNO;
    }
};

std::string ChooseFile(QWidget* parent, bool save, const std::string& defaultName,
                       const std::string& filter, const std::string& defaultSuffix) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(Q(filter));
    dialog.setDefaultSuffix(Q(defaultSuffix));
    dialog.selectFile(Q(defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toUtf8().toStdString();
}

class QtFileChooser final : public FileChooser {
public:
    std::string ChooseSaveFile(QWidget* parent, const std::string& defaultName,
                               const std::string& filter,
                               const std::string& defaultSuffix) override {
        return ChooseFile(parent, true, defaultName, filter, defaultSuffix);
    }
    std::string ChooseOpenFile(QWidget* parent, const std::string& defaultName,
                               const std::string& filter,
                               const std::string& defaultSuffix) override {
        return ChooseFile(parent, false, defaultName, filter, defaultSuffix);
    }
};

class QtFolderChooser final : public FolderChooser {
public:
    bool ChooseFolder(QWidget* owner, const std::string& title, const std::string& initial,
                      std::string* chosen) override {
        const QString folder = QFileDialog::getExistingDirectory(owner, Q(title), Q(initial));
        if (folder.isEmpty()) return false;
        *chosen = folder.toUtf8().toStdString();
        return true;
    }
};

class QtShellRunner final : public ShellRunner {
public:
    bool Open(const std::string& target) override {
        const QString text = Q(target);
        // A local path is opened as a file even when it contains a colon.
        const QUrl url =
            QFileInfo(text).isAbsolute() ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text);
        return url.isValid() && QDesktopServices::openUrl(url);
    }

    // The desktop's opener, xdg-open, is what Qt would start too; started here it can be
    // watched. It exits with its own failure and a line "xdg-open: ..." when it found no program
    // for the target, after Qt would already have reported success.
    bool OpenWatched(const std::string& target,
                     std::function<void(const std::string& reason)> onFailed) override {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) return Open(target);
        const QString text = Q(target);
        const QUrl url =
            QFileInfo(text).isAbsolute() ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text);
        if (!url.isValid()) return false;
        // The opener's error output goes to a file, not a pipe: the program it starts inherits
        // it and may write there long after this process stopped reading (a pipe would then kill
        // it with SIGPIPE).
        QTemporaryFile errors(QDir::tempPath() + QStringLiteral("/tracewell-open-XXXXXX"));
        errors.setAutoRemove(false);
        if (!errors.open()) return Open(target);
        const QString errorsPath = errors.fileName();
        errors.close();
        auto* process = new QProcess(qApp);
        process->setProgram(opener);
        process->setArguments(
            {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(errorsPath);
        // An opener still waiting for its program when this one quits is left to run: deleting
        // it would kill it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, process,
                         [process] { process->setParent(nullptr); });
        QObject::connect(process, &QProcess::finished, process,
                         [process, errorsPath, onFailed = std::move(onFailed)](
                             int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             QFile file(errorsPath);
                             const QByteArray said =
                                 file.open(QIODevice::ReadOnly) ? file.read(65536) : "";
                             file.remove();
                             if (status == QProcess::NormalExit && code == 0) return;
                             // A viewer that ran and then ended badly was seen by the user; only
                             // the opener's own complaint means that nothing was shown.
                             QString reason;
                             const QStringList lines = QString::fromLocal8Bit(said).split(
                                 QLatin1Char('\n'), Qt::SkipEmptyParts);
                             for (const QString& line : lines)
                                 if (line.startsWith(QLatin1String("xdg-open:")))
                                     reason = line.trimmed();
                             if (reason.isEmpty()) return;
                             if (onFailed) onFailed(reason.toUtf8().toStdString());
                         });
        process->start();
        if (!process->waitForStarted(10000)) {
            delete process;
            QFile::remove(errorsPath);
            return false;
        }
        return true;
    }

    bool Run(const std::string& program, const std::vector<std::string>& arguments) override {
        QStringList args;
        for (const std::string& a : arguments) args << Q(a);
        return QProcess::startDetached(Q(program), args);
    }

    bool RunWatched(const std::string& program, const std::vector<std::string>& arguments,
                    std::function<void()> onExit) override {
        QStringList args;
        for (const std::string& a : arguments) args << Q(a);
        qint64 pid = 0;
        if (!QProcess::startDetached(Q(program), args, QString(), &pid)) return false;
        // A detached program is not our child, so its end is seen through a process descriptor,
        // which becomes readable when the process has exited. Without one (an old kernel, or the
        // program already gone) the end is reported at once.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd < 0) {
            if (onExit) QMetaObject::invokeMethod(qApp, std::move(onExit), Qt::QueuedConnection);
            return true;
        }
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [notifier, fd, onExit = std::move(onExit)] {
                             notifier->setEnabled(false);
                             notifier->deleteLater();
                             ::close(fd);
                             if (onExit) onExit();
                         });
        return true;
    }
};

QtPrompter g_qtPrompter;
QtFileChooser g_qtFiles;
QtFolderChooser g_qtFolders;
QtShellRunner g_qtShell;

MessagePrompter* g_prompter = nullptr;
FileChooser* g_files = nullptr;
FolderChooser* g_folders = nullptr;
ShellRunner* g_shell = nullptr;

template <typename T>
T* Replace(T*& slot, T* with) {
    T* old = slot;
    slot = with;
    return old;
}

}  // namespace

MessagePrompter& Prompter() { return g_prompter ? *g_prompter : g_qtPrompter; }
FileChooser& Files() { return g_files ? *g_files : g_qtFiles; }
FolderChooser& Folders() { return g_folders ? *g_folders : g_qtFolders; }
ShellRunner& Shell() { return g_shell ? *g_shell : g_qtShell; }

MessagePrompter* SetPrompter(MessagePrompter* prompter) { return Replace(g_prompter, prompter); }
FileChooser* SetFileChooser(FileChooser* chooser) { return Replace(g_files, chooser); }
FolderChooser* SetFolderChooser(FolderChooser* chooser) { return Replace(g_folders, chooser); }
ShellRunner* SetShellRunner(ShellRunner* runner) { return Replace(g_shell, runner); }
