/*
 * Converts between calendar dates, the system clock, packed file stamps and date-times held as a
 * double. The whole part of such a value counts days, with day 0 on 1899-12-30, and the fraction
 * is the time of day. Encoding goes through Days_From_Civil, decoding through Split and
 * Civil_From_Days, and clock and file times first pass Local_Tm to become local time. In negative
 * values the fraction counts away from zero, and a change to that rule has to be made in encoding,
 * in Split and in both stamp conversions together.
 */
#include "app/U_CD_DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace zavrin {
namespace {

constexpr int64_t Msecs_Per_Day = 86400000;
constexpr int64_t Unix_Epoch_Day = 25569; // 1970-01-01 as a day number

bool Is_Leap(int year) {
    // Of the century years only those divisible by 400 are leap years: 2000 is, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Days_In_Month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; the callers test it earlier in the same condition.
    return month == 2 && Is_Leap(year) ? 29 : days[month - 1];
}

// Proleptic Gregorian day arithmetic on days since 1970-01-01 (H. Hinnant's algorithms).
int64_t Days_From_Civil(int64_t y, int m, int d) {
    // Years are counted from March, so the leap day falls at the very end and does not shift the
    // other months.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. The correction makes
    // the division round down for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // (153 * m + 2) / 5 gives the days before a month counted from March: 0, 31, 61 and so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For that date itself era is 4 and doe
    // 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void Civil_From_Days(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of doe, so that a plain division by 365 gives the year within the
    // era. For doe 135080 this is 134991 / 365 = 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so one is added: 369 + 1600 + 1
    // = 1970.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The calendar day number and the milliseconds into that day of a stored value.
void Split(TDateTime value, int64_t& day, int64_t& msec) {
    // Also keeps NaN and huge values away from the integer conversion below, which is undefined
    // for them. They read as day 0, midnight.
    if (!Is_Valid_Date_Time(value)) {
        day = 0;
        msec = 0;
        return;
    }
    // Cuts towards zero, so -1.25 is day -1 with a quarter of a day, 06:00, and not day -2.
    const double whole = std::trunc(value);
    day = static_cast<int64_t>(whole);
    msec = std::llround(std::fabs(value - whole) * Msecs_Per_Day);
    if (msec >= Msecs_Per_Day) {
        msec -= Msecs_Per_Day;
        ++day;
    }
}

TDateTime From_Local_Tm(const std::tm& tm) {
    TDateTime date = 0, time = 0;
    if (!Try_Encode_Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date)) return 0;
    // A leap second (tm_sec 60) is shown as the last second of its minute.
    Try_Encode_Time(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0, time);
    return date + time;
}

bool Local_Tm(int64_t seconds_utc, std::tm& tm) {
    const std::time_t t = static_cast<std::time_t>(seconds_utc);
    // Where time_t is narrower than 64 bits, a value that does not fit is refused instead of being
    // cut.
    if (static_cast<int64_t>(t) != seconds_utc) return false;
    return localtime_r(&t, &tm) != nullptr;
}

} // namespace

bool Is_Valid_Date_Time(TDateTime value) {
    // 0001-01-01 00:00 up to the end of 9999-12-31.
    return value > -693594.0 && value < 2958466.0;
}

bool Try_Encode_Date(int year, int month, int day, TDateTime& result) {
    // On failure result is left untouched, so callers give it a value beforehand. The month is
    // tested before Days_In_Month uses it as an index.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > Days_In_Month(year, month))
        return false;
    // 2000-01-01 is 10957 days after the start of 1970 and becomes 36526.
    result = static_cast<double>(Days_From_Civil(year, month, day) + Unix_Epoch_Day);
    return true;
}

bool Try_Encode_Time(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // 18:00 is 64800000 milliseconds, which gives 0.75.
    result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000LL + msec) / Msecs_Per_Day;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!Try_Encode_Date(year, month, day, result))
        throw std::invalid_argument("Invalid argument to date encode");
    return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime result = 0;
    if (!Try_Encode_Time(hour, min, sec, msec, result))
        throw std::invalid_argument("Invalid argument to time encode");
    return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, min, sec, msec);
    // Before the epoch the time of day counts away from zero, like the day.
    return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int64_t d = 0, ms = 0;
    Split(value, d, ms);
    Civil_From_Days(d - Unix_Epoch_Day, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int64_t d = 0, ms = 0;
    Split(value, d, ms);
    msec = static_cast<int>(ms % 1000);
    sec = static_cast<int>(ms / 1000 % 60);
    min = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Rounds down before 1970 as well, so the rest added below stays within 0 to 999: -1 ms gives
    // second -1 and 999 ms.
    const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::tm tm{};
    if (!Local_Tm(secs, tm)) return 0;
    return From_Local_Tm(tm) + static_cast<double>(ms - secs * 1000) / Msecs_Per_Day;
}

TDateTime Date() {
    return std::floor(Now());
}

TDateTime Unix_To_Local_DateTime(int64_t seconds_utc) {
    std::tm tm{};
    if (Local_Tm(seconds_utc, tm)) return From_Local_Tm(tm);
    // Far outside what the C library converts: count it as UTC rather than fail.
    const int64_t day = (seconds_utc >= 0 ? seconds_utc : seconds_utc - 86399) / 86400;
    return static_cast<double>(day + Unix_Epoch_Day) +
           static_cast<double>(seconds_utc - day * 86400) / 86400.0;
}

uint32_t Pack_File_Time(int year, int month, int day, int hour, int min, int sec) {
    // The year has seven bits, 0 to 127 from 1980. What cannot be packed gives 0, which
    // Safe_File_Date shows as 1 January 1980.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
        day > Days_In_Month(year, month) || hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 ||
        sec > 59)
        return 0;
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are kept in steps of two: 31 is stored as 15 and reads back as 30.
    const uint32_t time = static_cast<uint32_t>((hour << 11) | (min << 5) | (sec / 2));
    return (date << 16) | time;
}

uint32_t Unix_To_Packed_Local(int64_t seconds_utc) {
    std::tm tm{};
    if (!Local_Tm(seconds_utc, tm)) return 0;
    return Pack_File_Time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

void Date_Time_To_Stamp(TDateTime value, int32_t& day, int32_t& ms) {
    if (!Is_Valid_Date_Time(value)) {
        day = 0;
        ms = 0;
        return;
    }
    // Rounded to whole milliseconds before it is split, so a time just short of midnight moves the
    // day on as well.
    const double t = std::round(value * Ms_Per_Day);
    const auto ms_per_day = static_cast<int64_t>(Ms_Per_Day);
    const auto ti = static_cast<int64_t>(t);
    if (ti >= 0) {
        day = static_cast<int32_t>(Date_Delta + ti / ms_per_day);
        ms = static_cast<int32_t>(ti % ms_per_day);
    } else {
        // Divides the positive amount, so ms is never negative: -1.25 gives the day one below
        // Date_Delta and a quarter day of milliseconds.
        day = static_cast<int32_t>(Date_Delta - (-ti) / ms_per_day);
        ms = static_cast<int32_t>((-ti) % ms_per_day);
    }
}

TDateTime Stamp_To_Date_Time(int32_t day, int32_t ms) {
    const double a = (static_cast<double>(day) - Date_Delta) * Ms_Per_Day;
    // The mirror of Date_Time_To_Stamp: below Date_Delta the milliseconds are subtracted, so one
    // day below with a quarter day gives -1.25 again.
    return a >= 0 ? (a + ms) / Ms_Per_Day : (a - ms) / Ms_Per_Day;
}

// Splits the single number that Date_Time_To_Stored makes back into day and milliseconds. The
// range test is written as a negation so that NaN fails it too; the NaN returned then is no valid
// date-time.
TDateTime Date_Time_From_Stored(double stored) {
    // Day numbers of the years 1..9999; the conversion to int32 below is defined only within them.
    if (!(stored >= 0.0 && stored < 3652060.0 * Ms_Per_Day)) return std::nan("");
    const double day = std::floor(stored / Ms_Per_Day);
    const double ms = stored - day * Ms_Per_Day;
    return Stamp_To_Date_Time(static_cast<int32_t>(day), static_cast<int32_t>(ms));
}

double Date_Time_To_Stored(TDateTime value) {
    int32_t day, ms;
    Date_Time_To_Stamp(value, day, ms);
    // Multiplied as double because the product is far beyond the range of int32. An invalid value
    // has day 0 and ms 0 and is stored as 0.
    return static_cast<double>(day) * Ms_Per_Day + ms;
}

} // namespace zavrin
