#include "RootCertificate.h"

#include <cstdio>
#include <string>

#include "AppSettings.h"
#include "ProductInfo.h"
#include "SettingsSender.h"
#include "UiSeams.h"

namespace {

constexpr const char* kQuestion =
    "To decrypt SSL traffic, Tracewell needs to install a root certificate to the Windows Trusted "
    "CA list. This is generally safe.\n\nCertificate name:\n%s\n\nAdd certificate now?";
constexpr const char* kCertificateName = "TRACEWELL CA for DEBUG ONLY";
constexpr const char* kAdded =
    "The certificate has been added. Please note that it may take a few minutes before changes "
    "take effect. Please wait few minutes and restart Tracewell and your internet applications.";
constexpr const char* kNotAdded =
    "The certificate could not be added: the Tracewell capture engine did not take the new "
    "settings. Please make sure the capture engine is running and try again.";

// Waits for the write, so that the answer is known: the usual send fires and forgets.
bool SendNow(const AppSettings& settings) {
    const std::string xml = settings.ToXmlString();
    if (xml.empty()) return false;
    return SendSettingsTextAndWait(kSettingsDocumentRecord, xml);
}

}  // namespace

bool PromptInstallRootCertificate(AppSettings& settings) {
    char question[512];
    std::snprintf(question, sizeof question, kQuestion, kCertificateName);
    if (Prompter().ShowSystemBox(question, kIconQuestion, true) != IDYES) return false;

    const int32_t oldDecrypt = settings.DecryptSsl;
    const int32_t oldHttpsMode = settings.HttpsMode;
    settings.DecryptSsl = 1;
    settings.HttpsMode = 1;  // start decrypting when Tracewell starts
    if (!SendNow(settings)) {
        settings.DecryptSsl = oldDecrypt;
        settings.HttpsMode = oldHttpsMode;
        Prompter().ShowSystemBox(kNotAdded, kIconError, false);
        return false;
    }
    Prompter().ShowSystemBox(kAdded, kIconInformation, false);
    return true;
}

bool PromptInstallRootCertificate() { return PromptInstallRootCertificate(GlobalAppSettings()); }
