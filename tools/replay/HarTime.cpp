/*
 * Turns the ISO 8601 date-times of HAR files into milliseconds since the Unix epoch. A Cursor
 * steps through the text, taking fixed-width digit runs and single separator characters.
 * ParseHarDateTime checks each field's range, using DaysInMonth for the day, and DaysFromCivil
 * turns the calendar date into a day count.
 */
#include "HarTime.h"

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Counting years from March puts the leap day last. Trace for 2000-03-01: era 5, yoe 0, doy 0,
    // and 5*146097 - 719468 = 11017 days.
    y -= m <= 2 ? 1 : 0;
    // Floor division for years below 0, reachable here only as year 0000 in January or February
    // after the decrement.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int64_t m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    // Reads exactly count digits; it returns false if one is missing, leaving the digits already
    // read consumed.
    bool Digits(int count, int64_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= m_text.size() || m_text[m_position] < '0' ||
                m_text[m_position] > '9') {
                return false;
            }
            value = value * 10 + (m_text[m_position++] - '0');
        }
        return true;
    }
    bool Take(char c) {
        if (m_position < m_text.size() && m_text[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return m_position == m_text.size(); }
    bool AtDigit() const {
        return m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9';
    }

private:
    std::string_view m_text;
    size_t m_position = 0;
};

}  // namespace

std::optional<int64_t> ParseHarDateTime(std::string_view text) {
    Cursor c(text);
    int64_t year, month, day, hour, minute, second;
    if (!c.Digits(4, year) || !c.Take('-') || !c.Digits(2, month) || !c.Take('-') ||
        !c.Digits(2, day) || !(c.Take('T') || c.Take('t') || c.Take(' ')) || !c.Digits(2, hour) ||
        !c.Take(':') || !c.Digits(2, minute) || !c.Take(':') || !c.Digits(2, second)) {
        return std::nullopt;
    }
    // The month is checked before DaysInMonth indexes its table, and second 60 admits a leap
    // second.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    int64_t millis = 0;
    if (c.Take('.')) {
        if (!c.AtDigit()) {
            return std::nullopt;
        }
        // Weights run 100, 10, 1 and then 0, so ".9724178" gives 900 + 70 + 2 = 972 and later
        // digits add nothing.
        int64_t scale = 100;
        while (c.AtDigit()) {
            int64_t digit = 0;
            c.Digits(1, digit);
            millis += digit * scale;
            scale /= 10;
        }
    }
    int64_t offsetMinutes = 0;
    if (c.Take('Z') || c.Take('z')) {
    } else if (!c.AtEnd()) {
        const bool plus = c.Take('+');
        if (!plus && !c.Take('-')) {
            return std::nullopt;
        }
        int64_t offsetHours = 0;
        int64_t offsetMins = 0;
        if (!c.Digits(2, offsetHours)) {
            return std::nullopt;
        }
        // The colon is optional: "+0100" and "+01:00" both give +60 minutes.
        c.Take(':');
        if (!c.Digits(2, offsetMins) || offsetHours > 23 || offsetMins > 59) {
            return std::nullopt;
        }
        offsetMinutes = (plus ? 1 : -1) * (offsetHours * 60 + offsetMins);
    }
    if (!c.AtEnd()) {
        return std::nullopt;
    }
    // The offset is subtracted, so 06:40:46+01:00 becomes 05:40:46 UTC.
    const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                            second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}
