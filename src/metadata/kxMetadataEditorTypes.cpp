#include "metadata/detail/kxMetadataEditorTypes.h"

#include <stdexcept>

#include "base/kxText.h"

namespace {

// Codes of rdb$fields.rdb$field_type.
constexpr std::int64_t kSmallint = 7;
constexpr std::int64_t kInteger = 8;
constexpr std::int64_t kFloat = 10;
constexpr std::int64_t kDFloat = 11;
constexpr std::int64_t kDate = 12;
constexpr std::int64_t kTime = 13;
constexpr std::int64_t kChar = 14;
constexpr std::int64_t kBigint = 16;
constexpr std::int64_t kBoolean = 23;
constexpr std::int64_t kDouble = 27;
constexpr std::int64_t kTimestamp = 35;
constexpr std::int64_t kVarchar = 37;
constexpr std::int64_t kCstring = 40;
constexpr std::int64_t kBlob = 261;

constexpr std::int64_t kTextBlob = 1;

std::int64_t StoragePrecision(std::int64_t fieldType);

// NUMERIC and DECIMAL carry a sub-type from 2.0 on; before, a scale or a precision other than the storage's
// told them from a plain integer (the server stores 18 for a BIGINT it derives itself).
bool IsScaledNumber(const kx::DomainType& type) {
    const bool ownPrecision = type.Precision > 0 && type.Precision != StoragePrecision(type.FieldType);
    return type.SubType > 0 || ownPrecision || type.Scale < 0;
}

// The most digits a storage holds when the system table keeps no precision (older structures, dialect 1).
std::int64_t StoragePrecision(std::int64_t fieldType) {
    switch (fieldType) {
        case kSmallint:
            return 4;
        case kInteger:
            return 9;
        default:
            return fieldType == kBigint ? 18 : 15;
    }
}

std::string NumericText(const kx::DomainType& type) {
    // Sub-type 0 (a type the server derived, or one from before 2.0) is NUMERIC, as Firebird itself shows it.
    const std::string base = type.SubType == 2 ? "DECIMAL" : "NUMERIC";
    const std::int64_t precision = type.Precision > 0 ? type.Precision : StoragePrecision(type.FieldType);
    const std::int64_t scale = type.Scale < 0 ? -type.Scale : type.Scale;
    return kx::Format("%s(%d, %d)", {base, precision, scale});
}

std::string CharacterLengthText(const kx::DomainType& type) {
    // Older servers stored no character length, or 0 for a computed field.
    if (!type.CharacterLength.empty() && type.CharacterLength != "0") return type.CharacterLength;
    const std::int64_t bytesPerCharacter = type.BytesPerCharacter > 0 ? type.BytesPerCharacter : 1;
    return std::to_string(type.Length / bytesPerCharacter);
}

std::string CharacterSetText(const kx::DomainType& type) {
    std::string text;
    if (!type.CharacterSet.empty()) text += " CHARACTER SET " + type.CharacterSet;
    if (!type.Collation.empty()) text += " COLLATE " + type.Collation;
    return text;
}

std::string IntegerText(const kx::DomainType& type, const char* name) {
    return IsScaledNumber(type) ? NumericText(type) : name;
}

}  // namespace

std::string GetFieldTypeText(const kx::DomainType& type) {
    switch (type.FieldType) {
        case kSmallint:
            return IntegerText(type, "SMALLINT");
        case kInteger:
            return IntegerText(type, "INTEGER");
        case kBigint:
            return IntegerText(type, "BIGINT");
        case kFloat:
            return type.Scale < 0 ? NumericText(type) : "FLOAT";
        case kDFloat:
        case kDouble:
            // Dialect 1 stores NUMERIC and DECIMAL of more than 9 digits as a double with a scale.
            return type.Scale < 0 ? NumericText(type) : "DOUBLE PRECISION";
        case kDate:
            return "DATE";
        case kTime:
            return "TIME";
        case kTimestamp:
            return "TIMESTAMP";
        case kBoolean:
            return "BOOLEAN";
        case kChar:
            return "CHAR(" + CharacterLengthText(type) + ")" + CharacterSetText(type);
        case kVarchar:
            return "VARCHAR(" + CharacterLengthText(type) + ")" + CharacterSetText(type);
        case kCstring:
            return "CSTRING(" + CharacterLengthText(type) + ")" + CharacterSetText(type);
        case kBlob: {
            std::string text = "BLOB SUB_TYPE " + std::to_string(type.SubType);
            if (!type.SegmentLength.empty()) text += " SEGMENT SIZE " + type.SegmentLength;
            return type.SubType == kTextBlob ? text + CharacterSetText(type) : text;
        }
        default:
            throw std::runtime_error("TkxMetadataEditor.GetFieldTypeText\r\n  Unknown field type " +
                                     std::to_string(type.FieldType));
    }
}
