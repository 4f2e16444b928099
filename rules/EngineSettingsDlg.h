// "HTTP Engine Settings": when the capture engine's HTTP and HTTPS parts start, whether it shows
// connection errors, the applications it leaves alone, and the way to turn on SSL decryption.
// The dialog reads the settings document when it opens and changes and sends it only on OK; the
// SSL button is the exception, as the certificate prompt behind it sends at once.
#pragma once

#include <QDialog>
#include <string>

#include "Rules.h"

class AppSettings;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
struct FrameSeams;

class CEngineSettingsDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CEngineSettingsDlg(AppSettings& settings, QWidget* parent = nullptr);

    QComboBox* HttpModeCombo() const { return m_httpMode; }
    QComboBox* HttpsModeCombo() const { return m_httpsMode; }
    QPlainTextEdit* ExceptionsEdit() const { return m_exceptions; }
    QCheckBox* ConnectionErrorsCheck() const { return m_connectionErrors; }
    QCheckBox* DnsErrorsCheck() const { return m_dnsErrors; }
    QPushButton* EnableSslButton() const { return m_enableSsl; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnInitDialog();
    void OnHttpsModeChanged(int index);
    void OnOK();
    void OnEnableSsl();
    void ShowSslState();

    AppSettings& m_settings;
    QComboBox* m_httpMode;
    QComboBox* m_httpsMode;
    QPlainTextEdit* m_exceptions;
    QCheckBox* m_connectionErrors;
    QCheckBox* m_dnsErrors;
    QPushButton* m_enableSsl;
    QPushButton* m_ok = nullptr;
};

// The process names of the exceptions box: one a line, or several on a line separated by blanks
// ("chrome firefox" is two names). A name in double quotes keeps its blanks ("My App"); blanks
// around names and empty lines are dropped.
MatchList ParseExceptionList(const std::string& text);
// A name as the box shows it, so that ParseExceptionList reads it back unchanged.
std::string FormatExceptionName(const std::string& name);

// Makes the frame's HTTP Engine Settings command run the dialog on the settings document.
void AddEngineSettings(FrameSeams& seams, AppSettings& settings);
