// The settings reader: the input is a settings file's bytes. A document that reads prints, and
// its print reads back to the same print; the conditional bookmark patterns it brings run over a
// request header as the capture path runs them.
#include <tinyxml.h>

#include "AppSettings.h"
#include "EngineCommand.h"
#include "RulesMatching.h"
#include "SettingsBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TiXmlDocument document;
    if (!ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), &document))
        return 0;
    EngineCommand command;
    command.FromXml(&document);
    if (!IsSettingsDocument(document)) return 0;

    AppSettings settings;
    settings.FromXml(&document);
    const std::string printed = settings.ToXmlString();
    TiXmlDocument again;
    if (!ParseSettingsText(printed, &again) || !IsSettingsDocument(again)) __builtin_trap();
    AppSettings reread;
    reread.FromXml(&again);
    if (reread.ToXmlString() != printed) __builtin_trap();

    static const std::string kHeader =
        "GET /index.html?q=1 HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: fuzz\r\n\r\n";
    size_t matched = 0;
    for (const BookmarkRule& rule : settings.Bookmarks)
        matched += MatchesAllPatterns(kHeader, rule.MatchRequest);
    [[maybe_unused]] static volatile size_t keep;
    keep = matched;
    return 0;
}
