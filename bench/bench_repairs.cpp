// The data repairs on a generated database of about SIZE_MB megabytes, in one run: the NULL check with one
// scan per NOT NULL column against one scan per table, and the BLOB conversion with and without skipping the
// columns that already are text BLOBs.
// Usage: bench_repairs PROGRAM_DIR WORK_DIR [SIZE_MB]   (PROGRAM_DIR holds the kit FB/fb30/)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/detail/kxMorvaneRepairs.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbService.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "kxBench.h"

namespace {

using kxbench::Seconds;

constexpr int kDataTables = 4;
constexpr int kNotNullColumns = 6;   // per data table
constexpr int kDataRowBytes = 330;   // stored size of a data row, near enough
constexpr int kBlobBytes = 4000;     // per BLOB row
// Each of the two BLOB tables takes this share, which leaves 1 - 2 × 0.15 = 70% of the requested
// size to the four data tables.
constexpr double kBlobShare = 0.15;  // of the size, for each of the two BLOB tables

constexpr std::uint8_t kActionProperties = 8;  // isc_action_svc_properties
constexpr std::uint8_t kWriteMode = 12;        // isc_spb_prp_write_mode
constexpr std::uint8_t kWriteAsync = 37;       // isc_spb_prp_wm_async

// Each statement commits on its own, so a table exists before the next statement fills it.
void Run(kx::fb::Connection& connection, const std::string& sql) {
    kx::fb::ExecuteInOwnTransaction(connection, sql);
}

// Rows in batches, so that no transaction grows too large.
void Fill(kx::fb::Connection& connection, const std::string& insert, long rows) {
    constexpr long kBatch = 50000;
    // At the default 500 MB a data table gets 278,031 rows, which makes six batches: five of
    // 50,000 and a last one of 28,031.
    for (long done = 0; done < rows; done += kBatch) {
        const long count = std::min(kBatch, rows - done);
        // The loop runs inside the server as one EXECUTE BLOCK per batch, and `insert` may read
        // the counter as :i. IDs therefore restart at 0 in each batch; no key is declared on them.
        Run(connection, "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + std::to_string(count) +
                            ") DO BEGIN " + insert + "; i = i + 1; END END");
    }
}

// ID and C1..C6 are NOT NULL, so the heading printed by main counts kNotNullColumns + 1 such
// columns per table. NOTE is the only nullable column.
std::string DataTableSql(int table) {
    std::string sql = "CREATE TABLE DATA" + std::to_string(table) + " (ID INTEGER NOT NULL";
    for (int c = 1; c <= kNotNullColumns; ++c) sql += ", C" + std::to_string(c) + " VARCHAR(36) NOT NULL";
    return sql + ", NOTE VARCHAR(100))";
}

// Every column, NOTE included, gets a 36-character UUID text, which fits VARCHAR(36). The
// generated rows therefore hold no NULLs for the check to find.
std::string DataInsertSql(int table) {
    std::string sql = "INSERT INTO DATA" + std::to_string(table) + " VALUES (:i";
    for (int c = 1; c <= kNotNullColumns; ++c) sql += ", UUID_TO_CHAR(GEN_UUID())";
    return sql + ", UUID_TO_CHAR(GEN_UUID()))";
}

// Without forced writes: every commit would otherwise wait for the disk, in the making and in the measuring.
void SwitchOffForcedWrites(kx::fb::Client& client, const std::string& path) {
    kx::fb::Service service(client);
    service.Attach("SYSDBA", "masterkey");
    kx::fb::ServiceRequest request(kActionProperties);
    // The write mode is an item with a one-byte value: two single bytes.
    request.AddText(kx::fb::spb::kDatabaseName, path).AddFlag(kWriteMode).AddFlag(kWriteAsync);
    service.Start(request);
    service.ReadOutput();
}

void CreateBenchDatabase(const std::string& kit, const std::string& path, long sizeMb) {
    const kx::fb::ConnectOptions options = kx::fb::UserConnectOptions("SYSDBA", "masterkey", "WIN1251");
    kx::fb::Client client(kit + "libfbclient.so.2", kit);
    kx::fb::Connection connection(client);
    connection.Create(path, options, 8192, "WIN1251");
    // The attachment is closed while the service changes the write mode, and it is opened again
    // for the filling.
    connection.Close();
    SwitchOffForcedWrites(client, path);
    connection.Open(path, options);
    const double bytes = static_cast<double>(sizeMb) * 1024 * 1024;
    // At 500 MB: 524,288,000 × 0.7 / 4 / 330 ≈ 278,031 rows per data table, and 524,288,000 × 0.15
    // / 4000 = 19,660 rows per BLOB table.
    const long dataRows = static_cast<long>(bytes * (1 - 2 * kBlobShare) / kDataTables / kDataRowBytes);
    const long blobRows = static_cast<long>(bytes * kBlobShare / kBlobBytes);
    for (int table = 1; table <= kDataTables; ++table) {
        Run(connection, DataTableSql(table));
        Fill(connection, DataInsertSql(table), dataRows);
    }
    // RPAD pads an empty string with the repeated phrase up to 4000 characters. The same text goes
    // into the untyped BLOB and into the text BLOB.
    const std::string content =
        "RPAD('', " + std::to_string(kBlobBytes) + ", 'Бинарные и текстовые данные ')";
    Run(connection, "CREATE TABLE BIN_DOCS (ID INTEGER NOT NULL, DOC BLOB SUB_TYPE 0)");
    Fill(connection, "INSERT INTO BIN_DOCS VALUES (:i, " + content + ")", blobRows);
    Run(connection, "CREATE TABLE TEXT_DOCS (ID INTEGER NOT NULL, NOTE BLOB SUB_TYPE TEXT)");
    Fill(connection, "INSERT INTO TEXT_DOCS VALUES (:i, " + content + ")", blobRows);
    connection.Close();
}

// Returned by unique_ptr so that TimeBlobConversion can release the engine before it deletes the
// database file.
std::unique_ptr<TkxMorvane> OpenEngine(const std::string& database) {
    auto engine = std::make_unique<TkxMorvane>();
    engine->ServerKind = skFirebird30;
    engine->ConnectionInformation.CharacterSet = "WIN1251";
    engine->SetDatabaseName(database);
    engine->Connect();
    return engine;
}

// Best of three, after a first run that warms the cache.
double BestOfThree(const std::function<void()>& work) {
    // Runs the work four times: the first run is untimed, and the best of the other three is
    // returned.
    work();
    double best = Seconds(work);
    for (int run = 0; run < 2; ++run) best = std::min(best, Seconds(work));
    return best;
}

void BenchNullCheck(const std::string& database) {
    auto engine = OpenEngine(database);
    const std::vector<kx::NotNullColumn> columns = kx::ReadNotNullColumns(*engine);
    int perColumnScans = 0;
    int perTableScans = 0;
    // Each run builds a fresh probe, so the scan count is that of a single run, the last one.
    const double perColumn = BestOfThree([&] {
        kx::NullProbe probe(*engine);
        for (const auto& column : columns) probe.ColumnHasNulls(column);
        perColumnScans = probe.Scans();
    });
    const double perTable = BestOfThree([&] {
        kx::NullProbe probe(*engine);
        // The finder asks through the same probe, so probe.Scans() counts the per-table scans it
        // makes.
        kx::NullFinder finder(probe, columns);
        for (const auto& column : columns) finder.ColumnHasNulls(column);
        perTableScans = probe.Scans();
    });
    std::printf("NULL check, %zu NOT NULL columns (system tables included):\n", columns.size());
    std::printf("  one scan per column: %4d scans %7.2f s\n", perColumnScans, perColumn);
    // The factor is the per-column time over the per-table time; for example, 12 s against 3 s
    // prints 4.0 x.
    std::printf("  one scan per table:  %4d scans %7.2f s  (%.1f x faster)\n", perTableScans, perTable,
                perColumn / perTable);
}

double TimeBlobConversion(const std::string& source, const std::string& copy) {
    // Conversion rewrites the database, so each run works on a new copy of the untouched source.
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    auto engine = OpenEngine(copy);
    const double seconds = Seconds([&] { kx::ConvertBlobColumns(*engine); });
    // The engine is released before the copy is removed, so no attachment is left on a deleted
    // file.
    engine.reset();
    std::filesystem::remove(copy);
    return seconds;
}

void BenchBlobConversion(const std::string& database, const std::string& work) {
    const std::string copy = work + "/blobs.fdb";
    // Unlike BestOfThree, this has no warm-up run: every conversion starts on a fresh copy and is
    // timed.
    double best = TimeBlobConversion(database, copy);
    for (int run = 1; run < 3; ++run) best = std::min(best, TimeBlobConversion(database, copy));
    std::printf("BLOB conversion (an untyped BLOB table holding text, a text BLOB table), best of three:\n");
    std::printf("  %7.2f s\n", best);
}

}  // namespace

int main(int argc, char** argv) {
    return kxbench::RunBenchmark(
        argc, argv, "SIZE_MB",
        [](const std::string& program, const std::string& work, const std::optional<std::string>& sizeText) {
            // SIZE_MB defaults to 500.
            const long sizeMb = sizeText ? std::stol(*sizeText) : 500;
            const std::string database = work + "/repairs.fdb";
            const double created =
                Seconds([&] { CreateBenchDatabase(program + "FB/fb30/", database, sizeMb); });
            // The printed size is the real file size, which may differ from SIZE_MB because the
            // row sizes are estimates.
            const double megabytes =
                static_cast<double>(std::filesystem::file_size(database)) / (1024 * 1024);
            std::printf(
                "database: %.0f MB made in %.0f s; %d tables of %d NOT NULL columns, two BLOB tables\n",
                megabytes, created, kDataTables, kNotNullColumns + 1);
            BenchNullCheck(database);
            BenchBlobConversion(database, work);
        });
}
