// The work table CNV$DATA, in which views and computed fields are parked while the database travels through
// the backup and restore.
#include <exception>

#include "engine/kxMorvane_unit.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"

namespace {

constexpr const char* kWorkTableExistsSql =
    R"(SELECT rdb$relation_name
       FROM rdb$relations
       WHERE UPPER(rdb$relation_name) = UPPER(:rel_name))";

constexpr const char* kCreateWorkTableSql[] = {
    "CREATE TABLE CNV$DATA ( cnv$id  INTEGER NOT NULL PRIMARY KEY, cnv$obj_type  CHAR(1) NOT NULL, "
    "cnv$name  VARCHAR(60) CHARACTER SET UNICODE_FSS NOT NULL, "
    "cnv$relation_name  VARCHAR(60) CHARACTER SET UNICODE_FSS, "
    "cnv$source  BLOB SUB_TYPE 1 CHARACTER SET UNICODE_FSS, "
    "cnv$grant_text  VARCHAR(2048) CHARACTER SET UNICODE_FSS, "
    // Besides views (V) and computed fields (F), the owner of a parked view (O), its triggers (T) and the
    // privileges granted to it and to them (G) travel with it.
    "cnv$obj_position  INTEGER,   CHECK(cnv$obj_type IN ('V', 'F', 'T', 'G', 'O')) ) ",
    "CREATE GENERATOR CNV$G_ID",
    "CREATE TRIGGER CNV$BI_DATA FOR CNV$DATA   BEFORE INSERT   POSITION 0 AS BEGIN   NEW.cnv$id = "
    "GEN_ID(CNV$G_ID, 1); END ",
};

constexpr const char* kDropWorkTableSql[] = {
    "DROP TRIGGER CNV$BI_DATA",
    "DROP GENERATOR CNV$G_ID",
    "DROP TABLE CNV$DATA",
};

// Runs the statements in this order in one transaction of their own; on failure it is rolled back.
template <std::size_t Count>
void ExecuteInOneTransaction(TkxMorvane& engine, const char* const (&statements)[Count]) {
    kx::fb::Transaction& transaction = engine.WriteTransaction();
    kx::fb::Statement statement(engine.Database(), transaction);
    statement.SetParamCheck(false);
    kx::fb::InOwnTransaction(transaction, [&statement, &statements] {
        for (const char* sql : statements) {
            statement.SetSQL(sql);
            statement.Execute();
        }
    });
}

}  // namespace

bool TkxMorvane::WorkTableExists() {
    kx::fb::Statement query(Database(), ReadTransaction());
    query.SetSQL(kWorkTableExistsSql);
    query.ParamByName("REL_NAME").SetText(kx::worktable::kTable);
    query.Execute();
    return !query.Eof();
}

void TkxMorvane::CreateWorkTable() {
    if (WorkTableExists()) return;
    ExecuteInOneTransaction(*this, kCreateWorkTableSql);
}

void TkxMorvane::DropWorkTable() {
    try {
        ExecuteInOneTransaction(*this, kDropWorkTableSql);
    } catch (const std::exception&) {
        // A work table that cannot be dropped stays in the converted database; it harms nothing there.
    }
}
