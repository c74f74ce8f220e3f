/*
 * Reads a database's user metadata as text lines, so that the state before a conversion and the
 * state after it compare as two sorted lists. Each query in kSnapshotQueries gives one line per
 * object or grant, prefixed by a letter for its kind. MetadataSnapshot runs every query in one
 * transaction on a connection the caller has opened, then sorts the collected lines.
 */
#include "support/kxMetadataSnapshot.h"

#include <algorithm>

#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"

namespace kxtest {

// The leading letter keeps kinds apart in the sorted result. Constraint triggers (CHECK…) and the
// work objects (CNV$) are skipped, as are SYSDBA's grants and grants on system tables. The last
// query orders its subquery by field position before LIST joins the names, giving one line per
// relation with its columns in order.
const std::vector<std::string> kSnapshotQueries = {
    "SELECT 'P ' || TRIM(rdb$procedure_name) || ': ' || TRIM(rdb$procedure_source) FROM rdb$procedures"
    " WHERE rdb$system_flag = 0",
    "SELECT 'T ' || TRIM(rdb$trigger_name) || ': ' || TRIM(rdb$trigger_source) FROM rdb$triggers"
    " WHERE rdb$system_flag = 0 AND rdb$trigger_source IS NOT NULL AND rdb$trigger_name NOT STARTING 'CHECK'"
    " AND rdb$trigger_name NOT STARTING 'CNV$'",
    "SELECT 'V ' || TRIM(rdb$relation_name) || ': ' || TRIM(rdb$view_source) FROM rdb$relations"
    " WHERE rdb$view_source IS NOT NULL AND rdb$system_flag = 0",
    "SELECT 'F ' || TRIM(rf.rdb$relation_name) || '.' || TRIM(rf.rdb$field_name) || ': ' ||"
    " f.rdb$computed_source FROM rdb$relation_fields rf JOIN rdb$fields f ON f.rdb$field_name ="
    " rf.rdb$field_source WHERE f.rdb$computed_source IS NOT NULL AND rf.rdb$view_context IS NULL"
    " AND rf.rdb$system_flag = 0",
    "SELECT 'G ' || TRIM(rdb$user) || ' ' || rdb$user_type || ' ' || TRIM(rdb$privilege) || ' ' ||"
    " rdb$grant_option || ' ' || TRIM(rdb$relation_name) || ' ' || COALESCE(TRIM(rdb$field_name), '-')"
    " FROM rdb$user_privileges WHERE rdb$user <> 'SYSDBA' AND rdb$relation_name NOT STARTING 'RDB$'"
    " AND rdb$relation_name NOT STARTING 'MON$' AND rdb$relation_name NOT STARTING 'SEC$'"
    " AND rdb$relation_name NOT STARTING 'CNV$'",
    "SELECT 'C ' || TRIM(rdb$relation_name) || ': ' || LIST(TRIM(rdb$field_name), ',') FROM"
    " (SELECT rdb$relation_name, rdb$field_name FROM rdb$relation_fields WHERE rdb$system_flag = 0"
    " AND rdb$relation_name NOT STARTING 'CNV$' ORDER BY rdb$relation_name, rdb$field_position)"
    " GROUP BY rdb$relation_name",
};

// One transaction for all queries, so every line reflects the same committed state.
std::vector<std::string> MetadataSnapshot(kx::fb::Connection& connection) {
    kx::fb::Transaction transaction(connection);
    transaction.Start();
    std::vector<std::string> lines;
    for (const std::string& sql : kSnapshotQueries) {
        kx::fb::Statement statement(connection, transaction);
        statement.SetSQL(sql);
        // Only the first column of each row is kept; each query builds its whole line in that
        // column.
        for (statement.Execute(); !statement.Eof(); statement.Next())
            lines.push_back(statement.Field(0).AsText());
    }
    transaction.Commit();
    // Sorting removes any dependence on the order the server returns rows, so two snapshots
    // compare with ==.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace kxtest
