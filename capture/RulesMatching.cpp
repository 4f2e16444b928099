/*
 * Helpers behind rule matching: ASCII case folding, application names compared without bitness
 * suffix or ".exe", regex lists that must all match, and "address:port" text turned into an IPv4
 * number and port.
 */
#include "RulesMatching.h"

#include <charconv>
#include <string_view>

#include "Regex.h"

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Rejects an empty text, more than ten digits, any non-digit (from_chars takes no sign or space)
// or a value above max; "0256" with max 255 fails.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    *value = v;
    return true;
}

}  // namespace

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Skipping past the inserted text keeps "a" replaced by "aa" from looping.
        pos += replacement.size();
    }
}

std::string AppNameWithoutBitness(const std::string& appName) {
    std::string name = appName;
    ReplaceAll(name, " *32", "");
    ReplaceAll(name, " *64", "");
    return name;
}

std::string_view AppNameWithoutExe(std::string_view name) {
    constexpr std::string_view kExe = ".exe";
    // A name that is just ".exe" or shorter is returned whole.
    if (name.size() <= kExe.size()) return name;
    const std::string_view tail = name.substr(name.size() - kExe.size());
    if (!EqualsIgnoringAsciiCase(tail, kExe)) return name;
    return name.substr(0, name.size() - kExe.size());
}

bool AppNameMatches(const std::string& appName, const std::string& ruleApp) {
    if (ruleApp.empty()) return true;
    // Rules written for the Windows engine name "firefox.exe" where this engine reports
    // "firefox": the two are one program, so stored settings keep working either way.
    return EqualsIgnoringAsciiCase(AppNameWithoutExe(AppNameWithoutBitness(appName)),
                                   AppNameWithoutExe(ruleApp));
}

bool MatchesAllPatterns(std::string_view text, const MatchList& patterns) {
    if (text.empty() || patterns.empty()) return false;
    for (const MatchItem& item : patterns) {
        // Each pattern is compiled anew at every call.
        if (!Regex(item.Regex).Search(text)) return false;
    }
    return true;
}

RemoteEnd ParseRemoteEnd(const std::string& ipAddr) {
    RemoteEnd end;
    std::string_view host(ipAddr);
    const size_t colon = host.rfind(':');
    // A port follows the last colon of "a.b.c.d:port" or "[v6]:port", not of a bare IPv6 address.
    if (colon != std::string_view::npos &&
        (host.find(':') == colon ||
         (!host.empty() && host.front() == '[' && colon > 0 && host[colon - 1] == ']'))) {
        uint32_t port = 0;
        // A bad port still gets cut off, leaving Port 0.
        if (ParseNumber(host.substr(colon + 1), 65535, &port))
            end.Port = static_cast<int32_t>(port);
        host = host.substr(0, colon);
    }
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const size_t dot = host.find('.');
        // The first three octets must be followed by a dot, the fourth by none: "1.2.3" and
        // "1.2.3.4.5" leave Address 0.
        if ((octet < 3) != (dot != std::string_view::npos)) return end;
        uint32_t value = 0;
        if (!ParseNumber(host.substr(0, dot), 255, &value)) return end;
        address = (address << 8) | value;
        host.remove_prefix(dot == std::string_view::npos ? host.size() : dot + 1);
    }
    end.Address = address;
    return end;
}
