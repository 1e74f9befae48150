#pragma once
// Date-time values as the catalogue stores them: days since 30 December 1899 as a double,
// the fraction being the time of day, in local time. Also the packed 32-bit stamp of
// FAT directory entries, which the scan produces from a file's modification time.

#include <cstdint>

namespace zavrin {

using TDateTime = double;

// False when the parts do not make a calendar date (year 1..9999) or a time of day.
bool Try_Encode_Date(int year, int month, int day, TDateTime& result);
bool Try_Encode_Time(int hour, int min, int sec, int msec, TDateTime& result);

// These throw std::invalid_argument for parts that make no date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);

// Whether a value names a moment of the years 1..9999. Anything else (a NaN, or a value read from a
// damaged file) is invalid: it decodes as zeros and is shown empty.
bool Is_Valid_Date_Time(TDateTime value);

// Values before 1899-12-30 count their fraction away from zero, as the stored values do:
// -1.25 is 29 December 1899, 06:00. Times are rounded to the nearest millisecond.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);

TDateTime Now();
TDateTime Date(); // today, 00:00

// Seconds since 1970-01-01 UTC as a local date-time, through the machine's time zone.
TDateTime Unix_To_Local_DateTime(int64_t seconds_utc);

// The directory-entry stamp: date in the high word (years since 1980 in bits 9-15, month 5-8,
// day 0-4), time in the low word (hour 11-15, minute 5-10, seconds / 2 in 0-4).
// 0, which is no valid stamp, when the year lies outside 1980..2107 or a part is out of range.
uint32_t Pack_File_Time(int year, int month, int day, int hour, int min, int sec);
uint32_t Unix_To_Packed_Local(int64_t seconds_utc);

// The table file's encodings: a stamp is a day number (0001-01-01 is day 1) and milliseconds
// since midnight; a stored date-time is day * Ms_Per_Day + ms as one double.
constexpr int32_t Date_Delta = 693594;
constexpr double Ms_Per_Day = 86400000.0;
void Date_Time_To_Stamp(TDateTime value, int32_t& day, int32_t& ms);
TDateTime Stamp_To_Date_Time(int32_t day, int32_t ms);
// NaN, an invalid value, for a stored number outside the years 1..9999.
TDateTime Date_Time_From_Stored(double stored);
double Date_Time_To_Stored(TDateTime value);

} // namespace zavrin
