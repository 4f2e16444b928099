#pragma once

class AppSettings;

// Asks whether to install the root certificate that SSL decryption needs; on Yes switches
// decryption on and hands the settings to the engine, which installs the certificate. True only
// when the engine took the document; otherwise the settings stay as they were and the user is
// told why.
bool PromptInstallRootCertificate(AppSettings& settings);
bool PromptInstallRootCertificate();
