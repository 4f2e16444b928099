/*
 * Builds and parses the names of a transaction's log files: LogFileName writes the id as signed
 * decimal plus a fixed suffix, and LogFileId reads that leading number back, accepting it only
 * when "_" follows.
 */
#include "LogFolderFiles.h"

#include <cctype>
#include <limits>

std::string LogFileName(uint32_t id, LogFile file) {
    // Id 4294967295 becomes "-1" here.
    std::string name = std::to_string(static_cast<int32_t>(id));
    switch (file) {
        case LogFile::Details:
            return name + "_details.txt";
        case LogFile::RequestHeader:
            return name + "_request_header.txt";
        case LogFile::RequestContent:
            return name + "_request_content.dat";
        case LogFile::ResponseHeader:
            return name + "_response_header.txt";
        case LogFile::ResponseContent:
            return name + "_response_content.dat";
    }
    return name;
}

std::optional<uint32_t> LogFileId(std::string_view name) {
    // The rules of a "%d_" scan: white space, an optional sign, at least one digit, then "_".
    size_t i = 0;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) {
        negative = name[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    int64_t value = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        value = value * 10 + (name[i] - '0');
        // The cap is 2147483648 so that "-2147483648" still parses; longer digit runs stop early,
        // before int64 could overflow.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
        ++i;
    }
    // "12", "12x" and "-_" all fail here.
    if (i == firstDigit || i >= name.size() || name[i] != '_') {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    // "-1_details.txt" gives -1, which converts back to 4294967295.
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}
