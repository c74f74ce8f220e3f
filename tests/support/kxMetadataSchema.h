// The databases the metadata repair pass is tried on, the function lists it converts them with, and the
// queries that tell whether a conversion brought every object back.
#pragma once

#include <string>
#include <vector>

namespace kxtest {

using Rows = std::vector<std::string>;

/// The external function STRLEN and three procedures on table CUSTOMERS (ID, NOTES): one without parameters,
/// one with NUMERIC parameters and one selectable with a BLOB output.
const std::vector<std::string>& SampleRoutines();
/// Procedures (with and without parameters, selectable and executable, BLOB and NUMERIC parameters), triggers
/// with comments, views on views with column lists, computed fields (one in a table whose name needs
/// quotation marks), grants of every grantee kind, and a trigger TR_UDF that calls the external function
/// F_ABS, which the deletion list drops.
extern const std::vector<std::string> kMetadataSchema;
/// A view and a computed field that read each other (T.C, V, T.C), a procedure P and the function F_ABS.
extern const std::vector<std::string> kCircleSchema;
/// The "substitute.ini" for both: STRLEN becomes OCTET_LENGTH, F_ABS and STRLEN are dropped.
extern const char* const kMetadataSubstitutionFile;
/// The work table's objects and the bodies that still carry comment markers.
extern const char* const kLeftoversQuery;

/// Creates a database (page size 8192, WIN1251 unless another default character set is given) with the kit
/// and runs each statement in a transaction of its own.
void CreateSchemaDatabase(const std::string& kitDirectory, const std::string& path,
                          const std::vector<std::string>& statements,
                          const std::string& defaultCharacterSet = "WIN1251");
/// Runs the statements as the user (embedded access takes the name without a password), each in a
/// transaction of its own: what they create belongs to that user.
void RunAsUser(const std::string& kitDirectory, const std::string& path, const std::string& user,
               const std::vector<std::string>& statements, const std::string& role = "");
/// The first column of the query's rows, sorted.
Rows QueryRows(const std::string& kitDirectory, const std::string& path, const std::string& sql);
/// The metadata snapshot of the database, read with the kit.
Rows MetadataSnapshot(const std::string& kitDirectory, const std::string& path);
/// Checks a database converted from kMetadataSchema against its snapshot before the conversion: every object
/// is back as it was, except that P_LEN calls OCTET_LENGTH for STRLEN and TR_UDF, whose function is gone,
/// stays commented; no work object, no other marker and no external function is left.
void ExpectMetadataSchemaConverted(const std::string& kitDirectory, const std::string& path, Rows before);

}  // namespace kxtest
