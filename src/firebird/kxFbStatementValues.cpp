// Parameter values going in and column values coming out of a statement.
#include "base/kxText.h"
#include "firebird/detail/kxFbStatementImpl.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbStatement.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kx::fb {
namespace {

// Binary data (OCTETS text, BLOBs that are not text) read as text the same way as bytes without a character
// set: one character per byte, so nothing is lost.
const Charset& BinaryCharset() {
    // Built once on first use and shared by every statement.
    static const Charset binary("OCTETS");
    return binary;
}

constexpr int kOctetsCharsetId = 1;
constexpr int kTextBlobSubtype = 1;

std::string FloatText(double value) {
    char text[32];
    // to_chars without a precision gives the shortest text that reads back as the same double, so
    // 0.1 becomes "0.1".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// 10 to the power, for the scales a NUMERIC can have (0 to 18 decimals).
std::int64_t PowerOfTen(int exponent) {
    std::int64_t power = 1;
    for (int i = 0; i < exponent; ++i) power *= 10;
    return power;
}

// A scaled integer rounded half away from zero to a whole number.
std::int64_t RoundScaled(std::int64_t value, int scale) {
    // A positive scale means trailing zeros, so 3 at scale 2 is 300.
    if (scale >= 0) return value * PowerOfTen(scale);
    const std::int64_t divisor = PowerOfTen(-scale);
    const std::int64_t whole = value / divisor;
    const std::int64_t rest = value % divisor;
    // For 1250 at scale -2: divisor is 100, whole 12 and rest 50, and 2 * 50 >= 100 rounds up to
    // 13. For -1250, whole is -12 and rest -50, giving -13.
    if (2 * (rest < 0 ? -rest : rest) >= divisor) return whole + (value < 0 ? -1 : 1);
    return whole;
}

double ParseDouble(const std::string& text) {
    const std::string trimmed = Trim(text);
    double value = 0;
    const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The number must use up all of the trimmed text, so "12abc" throws.
    if (result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size()) {
        throw std::runtime_error("\"" + text + "\" is not a number");
    }
    return value;
}

std::int64_t ParseInteger(const std::string& text) {
    const std::string trimmed = Trim(text);
    std::int64_t value = 0;
    const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (result.ec == std::errc() && result.ptr == trimmed.data() + trimmed.size()) return value;
    // Text that is not an integer is read as a double and rounded half away from zero, so "12.5"
    // gives 13 and "1e3" gives 1000. Anything else throws from ParseDouble.
    return std::llround(ParseDouble(text));
}

}  // namespace

ParamRef::ParamRef(Statement& statement, std::vector<int> positions)
    : statement_(statement), positions_(std::move(positions)) {}

void ParamRef::SetText(std::string_view text) const {
    Set({ParamValue::Kind::Text, std::string(text), 0, 0});
}

void ParamRef::SetInteger(std::int64_t value) const { Set({ParamValue::Kind::Integer, {}, value, 0}); }

void ParamRef::SetDouble(double value) const { Set({ParamValue::Kind::Double, {}, 0, value}); }

void ParamRef::SetBytes(std::string_view bytes) const {
    Set({ParamValue::Kind::Bytes, std::string(bytes), 0, 0});
}

// An empty ParamValue is the default kind, which Bind sends as NULL.
void ParamRef::SetNull() const { Set({}); }

void ParamRef::Set(const ParamValue& value) const {
    std::vector<ParamValue>& values = statement_.impl_->values;
    for (const int position : positions_) {
        // The list grows with default entries, which bind as NULL, so setting only position 3
        // leaves positions 0 to 2 NULL.
        if (values.size() <= static_cast<std::size_t>(position)) values.resize(position + 1);
        values[position] = value;
    }
}

// Needs only a prepared statement, not a current row.
const std::string& FieldRef::Name() const { return statement_.impl_->fieldNames[index_]; }

bool FieldRef::IsNull() const {
    // Throws when there is no current row. AsText, AsInteger, AsDouble and AsBytes each call
    // IsNull first, so they throw the same way.
    statement_.impl_->RequireRow();
    return IsNullValue(statement_.impl_->Column(index_));
}

std::string FieldRef::AsText() const {
    if (IsNull()) return {};
    const Statement::Impl& s = *statement_.impl_;
    const XSQLVAR& var = s.Column(index_);
    switch (BaseType(var)) {
        case SQL_TEXT:
        case SQL_VARYING: {
            // The low byte of the subtype is compared with the OCTETS id. OCTETS text is converted
            // one character per byte instead of through the connection's character set.
            const bool binary = (var.sqlsubtype & 0xFF) == kOctetsCharsetId;
            return (binary ? BinaryCharset() : s.connection.GetCharset()).ToUtf8(RawText(var));
        }
        case SQL_BLOB: {
            // A BLOB with subtype 1 is read as text in the connection's character set; every other
            // subtype is read as binary.
            const bool text = var.sqlsubtype == kTextBlobSubtype;
            return (text ? s.connection.GetCharset() : BinaryCharset()).ToUtf8(s.ReadBlobColumn(index_));
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Scaled integers become decimal text, so 1250 at scale -2 gives "12.50".
            return DecimalText(RawInteger(var), var.sqlscale);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return FloatText(RawFloat(var));
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
            return DateTimeText(var);
        case SQL_BOOLEAN:
            // A boolean is read from its first byte, and any nonzero value reads as TRUE.
            return *var.sqldata ? "TRUE" : "FALSE";
        default:
            throw std::runtime_error("Column " + Name() + " has a type that cannot be read");
    }
}

std::int64_t FieldRef::AsInteger() const {
    if (IsNull()) return 0;
    const XSQLVAR& var = statement_.impl_->Column(index_);
    switch (BaseType(var)) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return RoundScaled(RawInteger(var), var.sqlscale);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return std::llround(RawFloat(var));
        default:
            // Other types go through their text, so a numeric string converts and a date throws.
            return ParseInteger(AsText());
    }
}

double FieldRef::AsDouble() const {
    if (IsNull()) return 0;
    const XSQLVAR& var = statement_.impl_->Column(index_);
    switch (BaseType(var)) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // The scale is applied in floating point, so 1250 at scale -2 gives 12.5.
            return static_cast<double>(RawInteger(var)) * std::pow(10.0, var.sqlscale);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return RawFloat(var);
        default:
            return ParseDouble(AsText());
    }
}

std::string FieldRef::AsBytes() const {
    if (IsNull()) return {};
    const XSQLVAR& var = statement_.impl_->Column(index_);
    switch (BaseType(var)) {
        case SQL_TEXT:
        case SQL_VARYING:
            // Returned without character set conversion; a CHAR keeps its padding.
            return std::string(RawText(var));
        case SQL_BLOB:
            return statement_.impl_->ReadBlobColumn(index_);
        default:
            // Numbers, dates and booleans give the same text as AsText.
            return AsText();
    }
}

}  // namespace kx::fb
