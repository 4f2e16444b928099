// The regular expressions of a rule made from a captured transaction. They are searched with the
// one Regex engine (ECMAScript, case-insensitive, "^" at every line start) over the transaction's
// header texts, and each pattern matches the transaction it was built from: the parts taken from
// the transaction are escaped, so a path or value full of regex characters is matched literally.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "New Rule".
std::string DefaultRuleName();
// name when no rule of the list has it, else the first of "name 2", "name 3", ... that is free,
// so that a second rule made from a transaction is not refused as a duplicate.
std::string UniqueRuleName(const std::string& name, const std::vector<std::string>& taken);
// "^METHOD.+PATH.+HTTP/" with method and path escaped.
std::string BuildRequestLinePattern(std::string_view method, std::string_view path);
// "^HTTP/.+STATUS" with the status (code and reason phrase as received) escaped.
std::string BuildStatusLinePattern(std::string_view status);
// "NAME.*VALUE" with the value escaped; the name is a literal header name such as "Host:".
std::string BuildHeaderPattern(std::string_view headerName, std::string_view value);
// Every one of \ . , ^ $ * + - ? # ( ) [ ] { } | preceded by one backslash; nothing else changes.
std::string EscapeRegex(std::string_view text);
