/*
 * Compiles the enabled AutoResponder rules and answers a matching transaction with that rule's
 * canned response. A rule is kept only when it has at least one request pattern and every one
 * compiles. Answer takes the first rule in list order whose head and patterns match. It turns the
 * rule's header into a CRLF block, reads the status code from it, and fills the body from a file
 * or from the rule's content.
 */
#include "EngineResponder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "EngineFilter.h"

namespace {

// The bytes of the file, or false with the reason.
bool ReadResponseFile(const std::string& path, std::string* body, std::string* why) {
    std::error_code ec;
    // The size is checked before reading, so an oversized file is refused without being loaded.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    if (size > EngineResponder::kMaxResponseFile) {
        *why = "larger than " + std::to_string(EngineResponder::kMaxResponseFile) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    body->assign(static_cast<size_t>(size), '\0');
    if (!in || !in.read(body->data(), static_cast<std::streamsize>(size))) {
        *why = "cannot be read";
        // A failed read clears the body, so the caller never keeps partial bytes.
        body->clear();
        return false;
    }
    return true;
}

}  // namespace

std::string ResponseHeaderBlock(const std::string& ruleHeader) {
    std::string block;
    block.reserve(ruleHeader.size() + 4);
    // CR bytes are dropped and one is put back before each LF. For example, "HTTP/1.1 200 OK\nA:
    // b\n" ends as "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" after the trim below, and an empty header
    // gives just "\r\n\r\n".
    for (size_t i = 0; i < ruleHeader.size(); ++i) {
        const char c = ruleHeader[i];
        if (c == '\r') continue;
        if (c == '\n') block += '\r';
        block += c;
    }
    while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) block.pop_back();
    block += "\r\n\r\n";
    return block;
}

std::string StatusCodeOf(const std::string& header) {
    // Takes the second space-separated field of the first line: "HTTP/1.1 404 Not Found" gives
    // "404", and a line with no space, or nothing after it, gives an empty string.
    const std::string line = header.substr(0, header.find_first_of("\r\n"));
    const size_t start = line.find_first_not_of(' ', line.find(' '));
    if (line.find(' ') == std::string::npos || start == std::string::npos) return "";
    return line.substr(start, line.find(' ', start) - start);
}

EngineResponder::EngineResponder(const std::vector<AutoResponderRule>& rules) {
    for (const AutoResponderRule& rule : rules) {
        // A rule without request patterns is skipped, so it can never answer every request of an
        // application.
        if (rule.Enabled == 0 || rule.MatchRequest.empty()) continue;
        CompiledRule compiled;
        compiled.Rule = rule;
        bool broken = false;
        for (const MatchItem& item : rule.MatchRequest) {
            compiled.Patterns.emplace_back(item.Regex);
            broken = broken || !compiled.Patterns.back().IsValid();
        }
        if (!broken) m_rules.push_back(std::move(compiled));
    }
}

bool EngineResponder::Matches(const CompiledRule& compiled, const ReplayTransaction& t) {
    const AutoResponderRule& rule = compiled.Rule;
    if (!RuleHeadMatches(rule, t)) return false;
    for (const Regex& pattern : compiled.Patterns)
        if (!pattern.Search(t.RequestHeader)) return false;
    return true;
}

bool EngineResponder::Answer(ReplayTransaction& t) const {
    // Failed or filtered transactions, and those without a request header, are never answered.
    if (t.Failed || t.Filtered || t.RequestHeader.empty()) return false;
    for (const CompiledRule& compiled : m_rules) {
        if (!Matches(compiled, t)) continue;
        const AutoResponderRule& rule = compiled.Rule;
        t.ResponseHeader = ResponseHeaderBlock(rule.ResponseHeader);
        t.Status = StatusCodeOf(t.ResponseHeader);
        t.ResponseBody.clear();
        if (rule.ResponseFile.empty()) {
            t.ResponseBody = rule.ResponseContent;
        } else {
            std::string why;
            // An unreadable or oversized file is reported on stdout, and the rule still answers,
            // with an empty body.
            if (!ReadResponseFile(rule.ResponseFile, &t.ResponseBody, &why)) {
                std::printf("autoresponder: rule \"%s\": response file %s: %s\n", rule.Name.c_str(),
                            rule.ResponseFile.c_str(), why.c_str());
                std::fflush(stdout);
            }
        }
        // Both sizes are set equal, as for an unencoded body, whichever source filled it.
        t.ResponseContentSize = static_cast<int32_t>(t.ResponseBody.size());
        t.ResponseDecompressedSize = t.ResponseContentSize;
        return true;
    }
    return false;
}
