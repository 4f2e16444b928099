// The built-in content of the settings document: what a fresh installation, a new program
// version and "Reset Settings" start from.
#include <algorithm>

#include "AppSettings.h"

namespace {

// Request-grid column ids that the built-in highlighting rules compare.
enum HighlightColumn : int32_t {
    ColumnDuration = 4,
    ColumnSize = 5,
    ColumnUser = 6,
    ColumnUrl = 9,
    ColumnStatus = 13,
    ColumnSpeed = 14,
};

// Comparison codes of highlighting rules that compare a column.
enum HighlightExpression : int32_t {
    ExpressionIsSame = 0,
    ExpressionStartsWith = 1,
    ExpressionIsLessThan = 5,
    ExpressionIsBiggerThan = 6,
    ExpressionIsBetween = 7,
};

HttpFilterRule HideApplication(const char* name, const char* app) {
    HttpFilterRule rule;
    rule.Name = name;
    rule.App = app;
    return rule;
}

// Applications are named as a Linux engine reports them where the program runs on Linux; the
// others keep their Windows names. Either form matches the other (AppNameMatches).
std::vector<HttpFilterRule> BuiltInFilters() {
    HttpFilterRule sync = HideApplication("Hide Google Sync", "chrome");
    sync.Enabled = 0;  // offered, not imposed: hiding a browser's traffic surprises most users
    sync.MatchRequest.push_back({"Host:.*clients4.google.com", ""});
    return {
        HideApplication("Hide Avp Antivirus", "avp.exe"),
        HideApplication("Hide Dropbox", "dropbox"),
        HideApplication("Hide SkyDrive", "skydrive.exe"),
        sync,
    };
}

HighlightRule Highlight(const char* name, int32_t color, int32_t column, int32_t expression,
                        const char* val1, const char* val2 = "") {
    HighlightRule rule;
    rule.Name = name;
    rule.Bold = 1;
    rule.Color = color;
    rule.Column = column;
    rule.Expression = expression;
    rule.Val1 = val1;
    rule.Val2 = val2;
    return rule;
}

std::vector<HighlightRule> BuiltInHighlights() {
    return {
        Highlight("100x Informational", 0x006200, ColumnStatus, ExpressionIsBetween, "100", "122"),
        Highlight("200x Success", 0x404040, ColumnStatus, ExpressionIsBetween, "200", "226"),
        Highlight("300x Redirects", 0x606060, ColumnStatus, ExpressionIsBetween, "300", "308"),
        Highlight("400x Client Errors", 0x0000C6, ColumnStatus, ExpressionIsBetween, "400", "499"),
        Highlight("500x Server Errors", 0x0000E1, ColumnStatus, ExpressionIsBetween, "500", "599"),
        Highlight("SSL Connections", 0x404040, ColumnUrl, ExpressionStartsWith, "https://"),
        // Traffic of the accounts that stand for the machine rather than a person: root, the
        // unprivileged account of services, and the account that fetches packages.
        Highlight("'root' User", 0x804000, ColumnUser, ExpressionIsSame, "root"),
        Highlight("'nobody' User", 0x804000, ColumnUser, ExpressionIsSame, "nobody"),
        Highlight("'_apt' User", 0x804000, ColumnUser, ExpressionIsSame, "_apt"),
        Highlight("Size", 0x0000E1, ColumnSize, ExpressionIsBiggerThan, "50"),
        Highlight("Duration", 0x0000E1, ColumnDuration, ExpressionIsBiggerThan, "5"),
        Highlight("Speed", 0x0000E1, ColumnSpeed, ExpressionIsLessThan, "5"),
    };
}

MatchList BuiltInExceptions() {
    MatchList list;
    for (const char* app : {"outlook.exe", "thunderbird", "svchost.exe", "teamviewer",
                            "skypeforlinux", "devenv.exe"}) {
        list.push_back({app, ""});
    }
    return list;
}

template <typename Rule>
bool AnyEnabled(const std::vector<Rule>& rules) {
    return std::any_of(rules.begin(), rules.end(),
                       [](const Rule& rule) { return rule.Enabled != 0; });
}

}  // namespace

const std::vector<int32_t>& BuiltInHighlightColors() {
    static const std::vector<int32_t> colors = [] {
        std::vector<int32_t> out{0x0000E1};  // the failed-connection mark
        for (const HighlightRule& rule : BuiltInHighlights())
            if (std::find(out.begin(), out.end(), rule.Color) == out.end())
                out.push_back(rule.Color);
        return out;
    }();
    return colors;
}

bool IsBuiltInHighlightColor(int32_t color) {
    const std::vector<int32_t>& colors = BuiltInHighlightColors();
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

void AppSettings::ApplyDefaults() {
    if (HttpFilters.empty()) HttpFilters = BuiltInFilters();
    if (Highlights.empty()) Highlights = BuiltInHighlights();
    if (Exceptions.empty()) Exceptions = BuiltInExceptions();
}

void AppSettings::Reset() {
    HttpMode = 0;
    HttpsMode = 2;
    ShowDnsErrors = 0;
    ShowConnectionErrors = 0;
    HttpFilters.clear();
    AutoResponders.clear();
    HttpModifiers.clear();
    TcpRedirectors.clear();
    Bookmarks.clear();
    Highlights.clear();
    Exceptions.clear();
    ApplyDefaults();
}

bool AppSettings::IsAutoResponderOn() const { return AnyEnabled(AutoResponders); }
bool AppSettings::IsHttpModifierOn() const { return AnyEnabled(HttpModifiers); }
bool AppSettings::IsTcpRedirectorOn() const { return AnyEnabled(TcpRedirectors); }
