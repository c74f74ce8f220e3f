// Descriptor areas (XSQLDA) of a statement's parameters and columns with the buffers they point at, and the
// reading of one column's value. Only the client layer includes this header.
#pragma once

#include "firebird/detail/kxFbApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fb {

class Sqlda {
public:
    Sqlda() { Resize(1); }
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;

    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    /// Room for `count` variables; the area must be described again afterwards.
    void Resize(int count);
    /// Whether the last describe found more variables than there is room for.
    bool TooSmall() const { return Count() > Room(); }
    /// Variables described.
    int Count() const { return View()->sqld; }
    XSQLVAR& Var(int index) { return Get()->sqlvar[index]; }
    const XSQLVAR& Var(int index) const { return View()->sqlvar[index]; }
    /// Points every variable at a buffer fitting its type and length and at a null indicator.
    void AllocateBuffers();

private:
    const XSQLDA* View() const { return reinterpret_cast<const XSQLDA*>(storage_.data()); }
    int Room() const { return View()->sqln; }

    std::vector<char> storage_;
    std::vector<std::vector<std::int64_t>> buffers_;
    std::vector<ISC_SHORT> indicators_;
};

/// The type without its nullable bit.
inline int BaseType(const XSQLVAR& var) { return var.sqltype & ~1; }
bool IsNullValue(const XSQLVAR& var);
/// The bytes of a CHAR or VARCHAR value.
std::string_view RawText(const XSQLVAR& var);
/// The unscaled value of a SMALLINT, INTEGER or BIGINT column (NUMERIC and DECIMAL included).
std::int64_t RawInteger(const XSQLVAR& var);
/// The value of a FLOAT or DOUBLE PRECISION column.
double RawFloat(const XSQLVAR& var);
/// A DATE, TIME or TIMESTAMP value as "2024-05-01", "13:45:00.0000" or "2024-05-01 13:45:00.0000".
std::string DateTimeText(const XSQLVAR& var);
/// An unscaled integer with a scale (-2: two decimals) as decimal text: "-12.50".
std::string DecimalText(std::int64_t value, int scale);
/// A BLOB's identifier in a column or parameter buffer.
ISC_QUAD& BlobId(XSQLVAR& var);
ISC_QUAD BlobId(const XSQLVAR& var);

}  // namespace kx::fb
