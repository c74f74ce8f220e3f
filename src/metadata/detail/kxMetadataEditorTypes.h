// The data type of a domain or column as SQL declares it.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

/// The columns of rdb$fields (with its character set and collation) that a declaration needs. Numbers that
/// are NULL in the system table are 0 here, texts that are NULL are empty.
struct DomainType {
    std::int64_t FieldType = 0;
    std::int64_t SubType = 0;
    std::int64_t Precision = 0;
    std::int64_t Scale = 0;
    std::int64_t Length = 0;             // in bytes
    std::string CharacterLength;         // empty when NULL (older on-disk structures)
    std::int64_t BytesPerCharacter = 0;  // of the domain's character set; 0 when unknown
    std::string SegmentLength;
    std::string CharacterSet;  // of text types; empty when none is declared
    std::string Collation;     // empty when it is the character set's default
};

}  // namespace kx

/// "INTEGER", "NUMERIC(15, 2)", "FLOAT", "VARCHAR(10) CHARACTER SET WIN1251 COLLATE PXW_CYRL",
/// "BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8", ... as exact as the system tables tell: a scaled
/// number keeps its precision (the storage's when none is stored) and its scale, also a dialect-1 NUMERIC
/// stored as a double. A CHAR or VARCHAR without a character length (or 0) takes its byte length divided by
/// the bytes per character. Throws std::runtime_error for a type code that has no declaration.
std::string GetFieldTypeText(const kx::DomainType& type);
