// The settings document: every rule list, the engine options and the engine's exception list.
// It is owned by one thread (the GUI thread in TracewellUI, the creating thread of an automation
// object in TracewellApi); sending copies it into text first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rules.h"
#include "SettingsBase.h"

class AppSettings final : public SettingsBase {
public:
    std::vector<HttpFilterRule> HttpFilters;
    std::vector<AutoResponderRule> AutoResponders;
    std::vector<HttpModifierRule> HttpModifiers;
    std::vector<TcpRedirectorRule> TcpRedirectors;
    std::vector<BookmarkRule> Bookmarks;
    std::vector<HighlightRule> Highlights;
    int32_t DecryptSsl = 0;  // 1 once the user accepted the root certificate
    int32_t HttpMode = 0;    // 0 start with the system, 1 start with Tracewell
    int32_t HttpsMode = 2;   // 0 start with the system, 1 start with Tracewell, 2 do not decrypt
    int32_t ShowDnsErrors = 0;
    int32_t ShowConnectionErrors = 0;
    MatchList Exceptions;  // process names the engine does not monitor, in Regex

    // Sends the whole document as a settings record.
    void Send() override;
    // GetSettingsFolder() + "/settings.xml"; "" when the folder cannot be named, so that no
    // stray file elsewhere is read instead.
    std::string GetFilePath() const override;
    void ToXml(TiXmlNode* node) const override;
    // A section that is missing leaves its list (for "HttpEngine": the options and the
    // exceptions) as it was; a section that is present replaces it.
    void FromXml(const TiXmlNode* node) override;

    // Adds the built-in filtering rules, highlighting rules and exceptions to those of the three
    // lists that are empty. Sends nothing.
    void ApplyDefaults();
    // Back to the built-in state, keeping DecryptSsl (an installed root certificate stays
    // accepted). Sends nothing.
    void Reset();

    bool IsAutoResponderOn() const;
    bool IsHttpModifierOn() const;
    bool IsTcpRedirectorOn() const;
};

// The text colours (COLORREF) of the built-in highlighting rules and of the failed-connection
// mark. The views show these in a shade that reads on their theme's background; a colour the
// user picked is shown as picked.
const std::vector<int32_t>& BuiltInHighlightColors();
bool IsBuiltInHighlightColor(int32_t color);
