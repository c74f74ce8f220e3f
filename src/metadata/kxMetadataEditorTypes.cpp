#include "metadata/kxMetadataEditorTypes.h"

#include <stdexcept>

#include "engine/kxText.h"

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
constexpr std::int64_t kBlob = 261;

bool IsScaledNumber(const TkxDomainType& type) {
    return type.SubType > 0 || type.Precision > 0 || type.Scale < 0;
}

std::string NumericText(const TkxDomainType& type) {
    const std::string base = type.SubType == 1 ? "NUMERIC" : "DECIMAL";
    const std::string scale = std::to_string(type.Scale < 0 ? -type.Scale : type.Scale);
    if (type.Precision != 0) return kx::Format("%s(%s, %s)", {base, std::to_string(type.Precision), scale});
    return kx::Format("%s(9, %s)", {base, scale});
}

std::string CharacterLengthText(const TkxDomainType& type) {
    if (!type.CharacterLength.empty()) return type.CharacterLength;
    const std::int64_t bytesPerCharacter = type.BytesPerCharacter > 0 ? type.BytesPerCharacter : 1;
    return std::to_string(type.Length / bytesPerCharacter);
}

}  // namespace

std::string GetFieldTypeText(const TkxDomainType& type) {
    std::string text;
    switch (type.FieldType) {
        case kSmallint:
            text = IsScaledNumber(type) ? NumericText(type) : "SMALLINT";
            break;
        case kInteger:
            text = IsScaledNumber(type) ? NumericText(type) : "INTEGER";
            break;
        case kBigint:
            text = IsScaledNumber(type) ? NumericText(type) : "BIGINT";
            break;
        case kFloat:
        case kDFloat:
        case kDouble:
            text = "DOUBLE PRECISION";
            break;
        case kDate:
            text = "DATE";
            break;
        case kTime:
            text = "TIME";
            break;
        case kTimestamp:
            text = "TIMESTAMP";
            break;
        case kBoolean:
            text = "BOOLEAN";
            break;
        case kChar:
            text = kx::Format("%s(%s)", {"CHAR", CharacterLengthText(type)});
            break;
        case kVarchar:
            text = kx::Format("%s(%s)", {"VARCHAR", CharacterLengthText(type)});
            break;
        case kBlob:
            text = kx::Format(" %s SUB_TYPE %s SEGMENT SIZE %s",
                              {"BLOB", std::to_string(type.SubType), type.SegmentLength});
            break;
        default:
            throw std::runtime_error("TkxMetadataEditor.GetFieldTypeText\r\n  Unknown field type " +
                                     std::to_string(type.FieldType));
    }
    return kx::Trim(text);
}
