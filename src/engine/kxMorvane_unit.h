// The conversion engine: the files of one conversion, the connection settings, one database connection
// through the client library of one server kit at a time, and the three callbacks through which it reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/kxGbakOutput.h"
#include "engine/kxMorvaneHelper_unit.h"

namespace kx {

/// The user the engine's connections, tools and services log in as.
inline constexpr char kLoginUser[] = "SYSDBA";

using MessageEvent = std::function<void(const std::string& text)>;
using StepMessageEvent =
    std::function<void(const std::string& text, std::int32_t total, std::int32_t position)>;
using ProgressEvent = std::function<void(std::int64_t done, std::int64_t total)>;

class StreamToChild;

/// What the check of a work copy may leave out.
enum class WorkCopyOrigin : std::uint8_t {
    /// A copy of a database in which a transaction did not commit: the sweep removes what it left.
    CopyToSweep,
    /// A copy of a database in which every transaction committed: nothing for a sweep to do.
    CopyAllCommitted,
    /// Restored by this run: nothing to sweep or mend; where Firebird 3.0 restored it, no NULL value in a NOT
    /// NULL column either, as that restore refuses them.
    RestoredByThisRun,
};

}  // namespace kx

/// Settings for the connection and for the restore of the new database.
struct TkxConnectionInformation {
    std::int32_t PageSize = 0;    // 0 or less: the server's default
    std::int32_t NumBuffers = 0;  // 0 or less: the server's default
    std::string CharacterSet;     // connection character set; empty sends none
};

namespace kx::fb {
class Connection;
class Transaction;
}  // namespace kx::fb

class TkxMorvane {
public:
    /// Loads the Firebird 3.0 kit.
    TkxMorvane();
    /// Commits open transactions and closes the connection; the client library stays loaded.
    ~TkxMorvane();
    TkxMorvane(const TkxMorvane&) = delete;
    TkxMorvane& operator=(const TkxMorvane&) = delete;

    TkxServerKind ServerKind = skUnknown;        // the kit the next operation uses
    TkxServerKind SourceServerKind = skUnknown;  // the kind of the database being converted
    TkxConnectionInformation ConnectionInformation;
    std::string SourceCharset = "WIN1251";
    std::string OriginalName;
    std::string CopyName;
    std::string BackupName;
    std::string BakName;
    std::string ResultName;
    /// The records per table that the last backup wrote or restore restored.
    kx::RecordCounts RecordCounts;
    /// Firebird 3.0's collations ("CHARSET.COLLATION"), read by the check of a work copy for an older kit.
    kx::StringList Firebird30Collations;
    /// The columns ("TABLE.FIELD") whose collation the check reset: Firebird 3.0 lacks it.
    kx::StringList ResetCollationColumns;
    kx::ProgressEvent OnProgress;
    kx::MessageEvent OnMessage;
    kx::StepMessageEvent OnStepMessage;
    /// The caption of the part of a step that has begun: the restore after the backup it streamed from, the
    /// restore's building of its indices.
    kx::MessageEvent OnStepCaption;
    /// Whether the run has been asked to stop. Unset, a long action counts stop requests from its own start.
    std::function<bool()> OnStopCheck;
    /// The tables the running backup or restore moves, for the progress bar; 0 when not known.
    std::int64_t ExpectedTables = 0;

    /// The kit whose client library is loaded; skUnknown when none.
    TkxServerKind LoadedServerKind() const;
    /// Loads the kit's embedded client library (nothing when that kit is loaded already).
    void LoadIBServer(TkxServerKind kind);
    /// Loads the kit's client library for work through its running server.
    void LoadIBClient(TkxServerKind kind);
    /// Closes the connection and unloads the client library.
    void UnloadIBServer();
    /// Unloads and stops the server that a kit this process cannot load was started with, if one runs; the
    /// next load of that kit starts a new one.
    void StopTemporaryServer();

    /// Loads ServerKind's kit and opens DatabaseName; a file that is no database gives lsUnknownDatabaseType.
    void Connect();
    /// Commits, closes and unloads (the kit stays loaded while KeepKitLoaded holds); nothing when not
    /// connected.
    void Disconnect();
    /// While set, Disconnect leaves the kit loaded: steps that follow one another on one kit then skip
    /// starting and shutting down its engine. Any other kit's load still unloads it.
    void KeepKitLoaded(bool keep);
    bool IsConnected() const;
    /// ODS of the open database; throws "Database not available" without a connection.
    TkxODSVersion GetODSVersion();
    /// Default character set of the open database by its own name (an alias the database stores is resolved).
    std::string GetCharset();
    /// Page size of the open database in bytes.
    std::int32_t GetPageSize();
    /// Page buffers of the open database: as Firebird 3.0 opens it, or as its header asks (the proposed
    /// default when it asks nothing) when an old kit opened it.
    std::int32_t GetNumBuffers();
    /// SQL dialect of the open database (1 or 3); statements run in it.
    int GetSqlDialect() const;

    /// Stores the absolute form of the name.
    void SetDatabaseName(const std::string& name);
    const std::string& DatabaseName() const;

    /// Copies a database file with OnProgress after every block and one OnMessage line.
    void CopyDatabaseFile(const std::string& source, const std::string& destination);

    // Backup, restore, validation and sweep.
    /// Sweeps the database with the kit's gfix (through the kit's server first when it puts one in, the file
    /// itself on the second attempt); false when the kit has no gfix. A stop request ends the tool and raises
    /// EkxInterruptConvertProcess.
    bool SweepDatabase(const std::string& database, bool secondAttempt);
    /// Validation, then backup with the kit's gbak; true when the backup is judged complete. `errorText` gets
    /// the tool's output tail when it is not. A stop request ends the tool and raises
    /// EkxInterruptConvertProcess.
    bool BackupWithTool(const std::string& database, const std::string& backup, std::string& errorText,
                        bool secondAttempt);
    /// Backup through the service manager of ServerKind's embedded library; throws on failure.
    void BackupWithService(const std::string& database, const std::string& backup);
    /// Restore through the service manager of ServerKind's embedded library, replacing the database; throws
    /// on failure.
    void Restore(const std::string& backup, const std::string& database);
    /// Backup through the service manager of ServerKind's embedded library, streamed straight into a restore
    /// of `newDatabase` by the Firebird 3.0 kit's gbak running beside it; no backup file is written. Returns
    /// the records backed up; RecordCounts then holds the records restored. A failure of the restore side
    /// raises StreamedRestoreFailed, any other failure what the backup raises.
    kx::RecordCounts BackupIntoRestore(const std::string& database, const std::string& newDatabase);
    /// Sweep (or repair), NULL check and collation reset of the work copy, leaving out what its origin makes
    /// needless; throws on failure.
    void CheckDatabase(const std::string& database,
                       kx::WorkCopyOrigin origin = kx::WorkCopyOrigin::CopyToSweep);
    /// Second part of CheckDatabase, after the sweep: connects with ServerKind, looks for NULL values in NOT
    /// NULL columns (one question at the first), resets collations on kits older than 3.0 and disconnects.
    /// Raises EkxInterruptConvertProcess when NULL values were found or the user stops.
    void CheckDatabaseData();
    /// The collations of Firebird 3.0 ("CHARSET.COLLATION"), from a scratch database its kit makes.
    kx::StringList ReadFirebird30Collations();

    // Data repairs and the work table, on an open connection.
    bool WorkTableExists();
    void CreateWorkTable();
    void DropWorkTable();
    void ConvertBlobFields();
    /// Declares the domains of text columns that hold text their character set (ASCII) does not allow in
    /// NONE. Returns the domains and the columns ("TABLE.FIELD") so declared. Needs a connection in character
    /// set NONE, which reads bytes as stored.
    std::vector<std::string> RedeclareInvalidText();

    /// Puts the databases of the host application installed on this machine into the wizard's file list:
    /// when its database directory exists the list is cleared first, then the monthly databases of today and
    /// the two months before, its fixed databases and its offline database are added as far as they exist.
    /// Without the application the list stays as it was; nothing is reported.
    void FindHostDatabases(std::vector<std::string>& list) const;
    /// The same on another day: the monthly databases are those of `today`'s month and the two before.
    void FindHostDatabases(std::vector<std::string>& list, std::chrono::year_month_day today) const;

    /// The open connection and its two transactions (reading: read committed, read-only; writing: default).
    kx::fb::Connection& Database();
    kx::fb::Transaction& ReadTransaction();
    kx::fb::Transaction& WriteTransaction();

    /// Sends a time-stamped line "%s: %s" through OnMessage.
    void Message(const std::string& text) const;
    /// Sends a line without time through OnMessage.
    void PlainMessage(const std::string& text) const;

private:
    /// Loads Firebird 3.0's client library as the client of the kit's own server, started first when it
    /// does not run yet.
    void LoadClientOfServer(TkxServerKind kind);
    /// Stops the server and throws when the one that answers at its port is not the one started.
    void CheckServerIsOurs();
    /// The backup of the database on the kit's own server into the stream, by Firebird 3.0's gbak as its
    /// client.
    void BackupThroughServer(const std::string& database, kx::StreamToChild& stream);
    /// A repair action of the service manager on the database with the options (a sweep, a mend).
    void RunCheckAction(const std::string& database, std::uint32_t options);
    /// The first part of CheckDatabase: the sweep with the kit's gfix (through its server where it runs one),
    /// or a repair through the service where the kit has no gfix. Without `sweep` both are left out, and the
    /// kit's client and service are still readied for the data check.
    void SweepOrRepair(const std::string& database, bool sweep);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string databaseName_;
    bool keepKitLoaded_ = false;
};

namespace kx {

/// The character set that metadata text of servers older than 2.1, stored in the client's character set, is
/// taken in: the connection's, or the program's ANSI set (WIN1251) when that names none.
std::string LegacyTextCharacterSet(const std::string& connectionCharacterSet);

/// The current local time as the long time text ("HH:MM:SS").
std::string LongTimeText();

/// Disconnects the engine when the scope ends, also when it is left by an error.
class ConnectionScope {
public:
    explicit ConnectionScope(TkxMorvane& engine) : engine_(engine) {}
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

private:
    TkxMorvane& engine_;
};

}  // namespace kx
