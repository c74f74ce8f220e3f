// The collation reset of a work copy for an older kit: a column keeps its collation when Firebird 3.0 has one
// of that name for its character set; only one it lacks, which would stop the restore, becomes the default.
#include <set>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "engine/detail/kxMorvaneImpl.h"
#include "engine/detail/kxMorvaneRepairs.h"
#include "engine/detail/kxUnloadScope.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"
#include "platform/kxFileSystem.h"

namespace {

constexpr const char* kCollationsSql =
    R"(SELECT TRIM(cs.RDB$CHARACTER_SET_NAME) || '.' || TRIM(co.RDB$COLLATION_NAME) AS NAME
       FROM RDB$COLLATIONS co
         JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = co.RDB$CHARACTER_SET_ID)";
// The columns the reset looks at: of user tables, with the collation 1 or 2 of their character set.
constexpr const char* kResetCandidatesSql =
    R"(SELECT rf.RDB$RELATION_NAME AS TNAME, rf.RDB$FIELD_NAME AS FNAME,
              TRIM(cs.RDB$CHARACTER_SET_NAME) || '.' || TRIM(co.RDB$COLLATION_NAME) AS COLLATION
       FROM RDB$RELATION_FIELDS rf
         JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
         JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID
         JOIN RDB$COLLATIONS co ON co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID
           AND co.RDB$COLLATION_ID = rf.RDB$COLLATION_ID
       WHERE (rf.RDB$FIELD_NAME NOT CONTAINING '$') AND (rf.RDB$SYSTEM_FLAG = 0)
         AND (rf.RDB$COLLATION_ID IN (1, 2)))";
constexpr const char* kResetSql =
    R"(UPDATE RDB$RELATION_FIELDS SET RDB$COLLATION_ID = 0
       WHERE RDB$RELATION_NAME = :tname AND RDB$FIELD_NAME = :fname)";

struct Candidate {
    std::string Table;
    std::string Field;
    std::string Collation;  // "CHARSET.COLLATION"
};

std::vector<Candidate> ReadResetCandidates(TkxMorvane& engine) {
    kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
    query.SetSQL(kResetCandidatesSql);
    std::vector<Candidate> candidates;
    for (query.Execute(); !query.Eof(); query.Next()) {
        candidates.push_back({kx::StoredName(query.FieldByName("TNAME").AsText()),
                              kx::StoredName(query.FieldByName("FNAME").AsText()),
                              kx::Trim(query.FieldByName("COLLATION").AsText())});
    }
    return candidates;
}

}  // namespace

std::vector<std::string> TkxMorvane::ReadFirebird30Collations() {
    // Every database of 3.0 holds its whole catalogue: a scratch one, made and thrown away here, tells it.
    UnloadIBServer();
    LoadIBServer(skFirebird30);
    const kx::UnloadScope unload(*this);
    const std::string directory = kx::fs::CreateTemporaryDirectory("morvane-catalogue-");
    const kx::ScopeExit removeDirectory([&directory] { kx::fs::DeleteTree(directory); });
    std::vector<std::string> names;
    kx::fb::Connection scratch(impl_->Client());
    scratch.Create(directory + "catalogue.fdb",
                   kx::fb::UserConnectOptions(kx::kLoginUser, TkxConfigFileManager::ReadPassword(), "NONE"),
                   0, "");
    {
        kx::fb::Transaction transaction(scratch, {"read_committed", "rec_version", "nowait", "read"});
        transaction.Start();
        kx::fb::Statement query(scratch, transaction);
        query.SetSQL(kCollationsSql);
        for (query.Execute(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("NAME").AsText());
    }
    scratch.Close();
    return names;
}

namespace kx {

std::vector<std::string> ResetUnknownCollations(TkxMorvane& engine, const std::vector<std::string>& known) {
    const std::set<std::string> knownNames(known.begin(), known.end());
    fb::Statement change(engine.Database(), engine.WriteTransaction());
    std::vector<std::string> reset;
    for (const Candidate& candidate : ReadResetCandidates(engine)) {
        if (knownNames.count(candidate.Collation)) continue;
        ExecuteAndCommit(engine, change, kResetSql, {{"TNAME", candidate.Table}, {"FNAME", candidate.Field}});
        const std::string key = candidate.Table + "." + candidate.Field;
        engine.PlainMessage(Format(GetAddedText(AddedText::CollationReset), {key, candidate.Collation}));
        reset.push_back(key);
    }
    return reset;
}

}  // namespace kx
