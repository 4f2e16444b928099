#include "RootCertificate.h"

#include <cstdio>
#include <string>

#include "AppSettings.h"
#include "ProductInfo.h"
#include "SettingsSender.h"
#include "UiSeams.h"

namespace {

constexpr const char* kQuestion =
    "To decrypt SSL traffic, Tracewell needs a root certificate of its own in the system's trust "
    "store. This is generally safe.\n\nCertificate name:\n%s\n\nAdd certificate now?";
constexpr const char* kCertificateName = "TRACEWELL CA for DEBUG ONLY";
// What the program knows at this point is that the request reached the capture engine's
// channel; the engine installs the certificate itself, later.
constexpr const char* kAdded =
    "The request to install the certificate went to the Tracewell capture engine, which installs "
    "it in the system's trust store. Once it has done so (this may take a few minutes), restart "
    "Tracewell and the programs whose SSL traffic you want to see.";
constexpr const char* kNotAdded =
    "The certificate could not be requested: the new settings could not be handed to the "
    "Tracewell capture engine. Please make sure the capture engine is running and try again.";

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
