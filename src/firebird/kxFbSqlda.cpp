/*
 * Keeps an XSQLDA in a zeroed byte buffer, gives each described column or parameter its own
 * 8-byte-aligned data buffer and null indicator, and turns those raw buffers into C++ values.
 * Resize rebuilds the descriptor and drops the buffers, so AllocateBuffers must follow once the
 * server has filled in types and lengths. The sqldata and sqlind pointers stay valid until the
 * next Resize or AllocateBuffers. The free functions read a filled XSQLVAR as a null test, text,
 * integers, floats, dates and times, scaled decimals or BLOB identifiers.
 */
#include "firebird/detail/kxFbSqlda.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kx::fb {
namespace {

std::size_t BufferBytes(const XSQLVAR& var) {
    const auto length = static_cast<std::size_t>(static_cast<std::uint16_t>(var.sqllen));
    // A VARCHAR keeps a 2-byte length before its characters, so VARCHAR(10) with sqllen 10 needs
    // 12 bytes.
    return BaseType(var) == SQL_VARYING ? length + sizeof(ISC_SHORT) : length;
}

}  // namespace

void Sqlda::Resize(int count) {
    // Every descriptor field starts at zero, and the old buffers belonged to entries that no
    // longer exist, so they are dropped.
    storage_.assign(XSQLDA_LENGTH(count), 0);
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(count);
    buffers_.clear();
    indicators_.clear();
}

void Sqlda::AllocateBuffers() {
    const int count = Count();
    buffers_.assign(count, {});
    indicators_.assign(count, 0);
    for (int i = 0; i < count; ++i) {
        XSQLVAR& var = Var(i);
        // Whole 8-byte words keep BIGINT, DOUBLE and BLOB identifiers aligned; at least one for empty types.
        buffers_[i].assign(BufferBytes(var) / sizeof(std::int64_t) + 1, 0);
        var.sqldata = reinterpret_cast<ISC_SCHAR*>(buffers_[i].data());
        var.sqlind = &indicators_[i];
    }
}

bool IsNullValue(const XSQLVAR& var) {
    // Only a nullable column, one with the low bit of sqltype set, reads its indicator, where a
    // negative value means NULL. An SQL_NULL column is NULL whatever its indicator says.
    return BaseType(var) == SQL_NULL || ((var.sqltype & 1) && var.sqlind && *var.sqlind < 0);
}

std::string_view RawText(const XSQLVAR& var) {
    if (BaseType(var) == SQL_VARYING) {
        ISC_SHORT length = 0;
        std::memcpy(&length, var.sqldata, sizeof length);
        // The stored length, not sqllen, bounds a VARCHAR's text.
        return {var.sqldata + sizeof length, static_cast<std::size_t>(static_cast<std::uint16_t>(length))};
    }
    // A CHAR column gives all sqllen bytes, padding included.
    return {var.sqldata, static_cast<std::size_t>(static_cast<std::uint16_t>(var.sqllen))};
}

std::int64_t RawInteger(const XSQLVAR& var) {
    // The scale is left to the caller, so NUMERIC(9,2) 12.50 comes back as 1250.
    switch (BaseType(var)) {
        case SQL_SHORT: {
            ISC_SHORT value;
            std::memcpy(&value, var.sqldata, sizeof value);
            return value;
        }
        case SQL_LONG: {
            ISC_LONG value;
            std::memcpy(&value, var.sqldata, sizeof value);
            return value;
        }
        case SQL_INT64: {
            ISC_INT64 value;
            std::memcpy(&value, var.sqldata, sizeof value);
            return value;
        }
        default:
            throw std::logic_error("Not an integer column");
    }
}

double RawFloat(const XSQLVAR& var) {
    // Only SQL_FLOAT is 4 bytes; every other type reaching here is read as an 8-byte double.
    if (BaseType(var) == SQL_FLOAT) {
        float value;
        std::memcpy(&value, var.sqldata, sizeof value);
        return value;
    }
    double value;
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

namespace {

// Firebird counts days from 17 November 1858 and time in 1/10000 seconds.
constexpr int kDaysFrom1858To1970 = 40587;
constexpr std::uint32_t kTimeUnitsPerSecond = 10000;

// The civil date of a day count from 1970-01-01 (proleptic Gregorian calendar), after H. Hinnant's algorithm.
std::string DateText(std::int64_t days) {
    // Worked through for day 0: days becomes 719468, era 4, dayOfEra 135080, yearOfEra 369,
    // dayOfYear 306, monthIndex 10, day 1, month 1, and year 369 + 1600 + 1, giving "1970-01-01".
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

std::string TimeText(std::uint32_t units) {
    // For 495000000 units this gives 49500 seconds, so "13:45:00.0000"; the last field holds the
    // remaining ten-thousandths.
    const std::uint32_t seconds = units / kTimeUnitsPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  units % kTimeUnitsPerSecond);
    return text;
}

}  // namespace

std::string DateTimeText(const XSQLVAR& var) {
    switch (BaseType(var)) {
        case SQL_TYPE_DATE: {
            ISC_DATE date;
            std::memcpy(&date, var.sqldata, sizeof date);
            // ISC_DATE 40587 becomes day 0, which is 1970-01-01. Earlier dates give negative
            // counts, which DateText handles through its era.
            return DateText(static_cast<std::int64_t>(date) - kDaysFrom1858To1970);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME time;
            std::memcpy(&time, var.sqldata, sizeof time);
            return TimeText(time);
        }
        default: {
            ISC_TIMESTAMP stamp;
            std::memcpy(&stamp, var.sqldata, sizeof stamp);
            return DateText(static_cast<std::int64_t>(stamp.timestamp_date) - kDaysFrom1858To1970) + " " +
                   TimeText(stamp.timestamp_time);
        }
    }
}

std::string DecimalText(std::int64_t value, int scale) {
    // A positive scale appends zeros, so 125 with scale 2 gives "12500".
    if (scale >= 0) return std::to_string(value) + std::string(static_cast<std::size_t>(scale), '0');
    const bool negative = value < 0;
    // Digits of the magnitude, computed unsigned so that the smallest BIGINT survives.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    const auto decimals = static_cast<std::size_t>(-scale);
    // Short digit strings get leading zeros so that one digit stays before the point: 5 with scale
    // -3 becomes "0005", then "0.005".
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    // 1250 with scale -2 becomes "12.50", and -1250 becomes "-12.50".
    digits.insert(digits.size() - decimals, 1, '.');
    return negative ? "-" + digits : digits;
}

// This writable form lets binding store a new BLOB identifier straight into the variable's buffer.
ISC_QUAD& BlobId(XSQLVAR& var) { return *reinterpret_cast<ISC_QUAD*>(var.sqldata); }

ISC_QUAD BlobId(const XSQLVAR& var) {
    ISC_QUAD id;
    std::memcpy(&id, var.sqldata, sizeof id);
    return id;
}

}  // namespace kx::fb
