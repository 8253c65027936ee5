// Proleptic Gregorian dates as day counts from 1970-01-01, the ground of the
// date serials of both the 1900 and the 1904 date systems.
#pragma once

#include <cstdint>

namespace tabulix
{

// Day count of y-m-d (m 1..12, d 1..31); exact for any year, negative ones too.
// Constant expressions, so the fixed days (the epochs, the last date) cost nothing.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The date of a day count; the inverse of daysFromCivil.
constexpr CivilDate civilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate c;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = static_cast<int64_t>(yoe) + era * 400 + (c.month <= 2);
    return c;
}

// Day count of serial 0: 1904-01-01 in the 1904 system, 1899-12-30 in the
// 1900 system (right from serial 61 on; earlier serials are one day off
// because of the sheet's phantom 1900-02-29).
constexpr int64_t epochDays(bool date1904)
{
    return date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
}

} // namespace tabulix
