// The HTTP Submitter pane: compose a request (method, URL, header lines, body text and a file)
// and send it. The send runs on a worker thread that sees only a copy of the texts and reports
// back through a queued call; the pane cancels and joins a running worker before it goes, so a
// pane closed during a request never meets a late answer.
#pragma once

#include <QDialog>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "HttpSubmit.h"
#include "pane/PaneBaseDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CHttpSubmitterDlg final : public CPaneBaseDlg {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1014;

    explicit CHttpSubmitterDlg(QWidget* parent = nullptr);
    ~CHttpSubmitterDlg() override;

    void InitDialog() override;
    void ShowItem(HttpItem* item) override;
    QString GetRegistryKey() const override { return "Settings/HTTPSubmitter"; }
    void ApplyColors() override;

    void OnSubmit();
    void OnUserAgentChanged();
    void OnContentChanged();
    void SetSendFile(const QString& path);  // the "..." button's work after its dialog
    void OnOptions();

    // The options as stored in the profile.
    static SubmitOptions LoadOptions();

    const std::map<std::string, std::string> UserAgentPresets;

    QPushButton* SubmitButton() const { return m_submit; }
    QComboBox* MethodBox() const { return m_method; }
    QLineEdit* UrlBox() const { return m_url; }
    QComboBox* AgentBox() const { return m_agent; }
    QPlainTextEdit* HeaderBox() const { return m_headers; }
    QPlainTextEdit* ContentBox() const { return m_content; }
    QLineEdit* FileBox() const { return m_file; }
    QLabel* ResultLabel() const { return m_result; }

signals:
    // Emitted on the GUI thread when a request has ended, with what happened to it.
    void SubmitDone(bool ok, long status, QString error);

private:
    void OnSubmitDone(const SubmitResult& result);
    void StopWorker();

    QPushButton* m_submit = nullptr;
    QPushButton* m_options = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_url = nullptr;
    QComboBox* m_agent = nullptr;
    QPlainTextEdit* m_headers = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_result = nullptr;

    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// "HTTP Submitter Settings": proxy, time-out and the request options, kept in the profile.
class CHTTPSubmitterSettingsDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CHTTPSubmitterSettingsDlg(QWidget* parent = nullptr);
    void Load();
    void Save();
    void UpdateProxyControls();
    void accept() override;

    class QRadioButton* Mode[3] = {};
    QLineEdit* Server = nullptr;
    QLineEdit* Port = nullptr;
    QLineEdit* Timeout = nullptr;
    class QCheckBox* Redirect = nullptr;
    QCheckBox* Auth = nullptr;
    QCheckBox* IgnoreCertErrors = nullptr;

private:
    QLabel* m_serverLabel = nullptr;
    QLabel* m_portLabel = nullptr;
};
