// The data type of a domain as it is declared in a procedure parameter.
#pragma once

#include <cstdint>
#include <string>

/// The columns of rdb$fields (and its character set) that a declaration needs. Numbers that are NULL in the
/// system table are 0 here, texts that are NULL are empty.
struct TkxDomainType {
    std::int64_t FieldType = 0;
    std::int64_t SubType = 0;
    std::int64_t Precision = 0;
    std::int64_t Scale = 0;
    std::int64_t Length = 0;             // in bytes
    std::string CharacterLength;         // empty when NULL (older on-disk structures)
    std::int64_t BytesPerCharacter = 0;  // of the domain's character set; 0 when unknown
    std::string SegmentLength;
};

/// "INTEGER", "NUMERIC(15, 2)", "VARCHAR(10)", "BLOB SUB_TYPE 1 SEGMENT SIZE 80", ... A CHAR or VARCHAR
/// without a character length takes its byte length divided by the bytes per character. Throws
/// std::runtime_error for a type code that has no declaration.
std::string GetFieldTypeText(const TkxDomainType& type);
