// The metadata repair pass before the backup and after the restore, on generated Firebird 3.0 schemas of a
// quarter, a half and all of SCALE x (1,000 procedures, 1,000 triggers, 150 views, 150 computed fields),
// with a real backup and restore between the passes; the best of three runs per size. Every object is
// checked to be back as it was.
// Usage: bench_metadata_pass PROGRAM_DIR WORK_DIR [SCALE]   (PROGRAM_DIR holds the kit FB/fb30/ and DefData/)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxMetadataPass.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "kxBench.h"
#include "support/kxMetadataSnapshot.h"

namespace {

using Clock = std::chrono::steady_clock;
using kxbench::Seconds;

constexpr int kFullProcedures = 1000;
constexpr int kFullTriggers = 1000;
constexpr int kFullViews = 150;
constexpr int kFullComputedFields = 150;
constexpr double kSizeShares[] = {0.25, 0.5, 1.0};
constexpr int kRuns = 3;  // per size; the best time of each is shown

constexpr const char* kMarker = "MVN_CONV_COMM";

using Rows = std::vector<std::string>;

struct SchemaSize {
    int procedures = 0;
    int triggers = 0;
    int views = 0;
    int computedFields = 0;
    int Objects() const { return procedures + triggers + views + computedFields; }
};

std::string Numbered(const char* prefix, int number) { return kx::Format("%s%.5d", {prefix, number}); }
std::string Procedure(int index) { return Numbered("P", index); }
std::string View(int index) { return Numbered("V", index); }
std::string Field(int index) { return Numbered("C", index); }

// The statements of one schema in layers; a layer is one transaction and uses only what earlier layers made.
using Layers = std::vector<Rows>;

// Every size has the same shape: 25 triggers and about 4 computed fields per table. Firebird reloads all
// triggers of a table when one of them changes, so a fixed number of tables would make each trigger dearer
// with the size, whatever the pass does.
class SchemaScript {
public:
    explicit SchemaScript(const SchemaSize& size)
        : size_(size), tables_(std::max(1, (size.triggers + kTriggersPerTable - 1) / kTriggersPerTable)) {}

    Layers Statements() const {
        Layers all{TableLayer()};
        const auto append = [&all](Layers more) { all.insert(all.end(), more.begin(), more.end()); };
        append(ComputedFieldLayers());
        append(ViewLayers());
        append(ProcedureLayers());
        all.push_back(TriggerLayer());
        all.push_back(GrantLayer());
        return all;
    }

private:
    static constexpr int kTriggersPerTable = 25;

    std::string Table(int index) const { return Numbered("T", index % tables_); }

    Rows TableLayer() const {
        Rows layer{"CREATE ROLE R_BENCH"};
        for (int t = 0; t < tables_; ++t) {
            layer.push_back("CREATE TABLE " + Table(t) +
                            " (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(40), N NUMERIC(15, 2))");
        }
        return layer;
    }

    // Field k belongs to table k % tables; every third field of a table reads the number field before it, and
    // a plain column added last leaves the computed fields in the middle of their table.
    Layers ComputedFieldLayers() const {
        Layers layers(2);
        for (int k = 0; k < size_.computedFields; ++k) {
            const int kind = k / tables_ % 3;
            const std::string expression = kind == 0   ? kx::Format("TRIM(B) || ' #%d'", {std::int64_t{k}})
                                           : kind == 1 ? kx::Format("A * %d + N", {std::int64_t{k}})
                                                       : Field(k - tables_) + " * 2";
            layers[kind == 2].push_back("ALTER TABLE " + Table(k) + " ADD " + Field(k) + " COMPUTED BY (" +
                                        expression + ")");
        }
        for (int t = 0; t < tables_; ++t) layers[1].push_back("ALTER TABLE " + Table(t) + " ADD Z INTEGER");
        return layers;
    }

    // A view on a table shows one of the table's computed fields when it has one.
    std::string ShownColumn(int view) const {
        const int table = view % tables_;
        const int onTable = size_.computedFields / tables_ + (table < size_.computedFields % tables_ ? 1 : 0);
        if (onTable == 0) return "B";
        return Field(table + tables_ * (view / tables_ % onTable));
    }

    // Chains of three: a view on a table, a view on that view, and a view on the second.
    Layers ViewLayers() const {
        Layers layers(3);
        for (int v = 0; v < size_.views; ++v) {
            const int level = v % 3;
            const std::string head = "CREATE VIEW " + View(v) + " (ID, A, X) AS SELECT ID, A, ";
            if (level == 0) {
                layers[0].push_back(head + ShownColumn(v) + " FROM " + Table(v));
            } else {
                layers[level].push_back(head + "X FROM " + View(v - 1) +
                                        kx::Format(" WHERE ID > %d", {std::int64_t{v}}));
            }
        }
        return layers;
    }

    // Four shapes in turn: executable without parameters (every second one reading a view), with input and
    // output parameters, selectable, and one that calls the one two places before it.
    Layers ProcedureLayers() const {
        Layers layers(2);
        for (int i = 0; i < size_.procedures; ++i) {
            const std::string head = "CREATE PROCEDURE " + Procedure(i);
            switch (i % 4) {
                case 0: {
                    const std::string source =
                        i % 8 == 0 && size_.views > 0 ? View(i / 8 % size_.views) : Table(i);
                    layers[0].push_back(
                        head + " AS\r\nDECLARE VARIABLE X INTEGER;\r\nBEGIN\r\n  SELECT COUNT(*) FROM " +
                        source + " INTO :X;\r\nEND");
                    break;
                }
                case 1:
                    layers[0].push_back(head +
                                        " (A INTEGER, B VARCHAR(40)) RETURNS (R INTEGER) AS\r\nBEGIN\r\n"
                                        "  R = :A + CHAR_LENGTH(:B) + " +
                                        std::to_string(i) + "; /* sums */\r\nEND");
                    break;
                case 2:
                    layers[0].push_back(
                        head +
                        " RETURNS (ID INTEGER, B VARCHAR(40)) AS\r\nBEGIN\r\n  FOR SELECT ID, B FROM " +
                        Table(i) + " INTO :ID, :B DO SUSPEND;\r\nEND");
                    break;
                default:
                    layers[1].push_back(
                        head + " (A INTEGER) RETURNS (R INTEGER) AS\r\nBEGIN\r\n  EXECUTE PROCEDURE " +
                        Procedure(i - 2) + " :A, 'x' RETURNING_VALUES :R; -- calls\r\n  R = R + 1;\r\nEND");
            }
        }
        return layers;
    }

    // Four shapes in turn: before insert, before update with a comment, after insert calling a procedure with
    // parameters, after delete with a query.
    std::string TriggerBody(int t) const {
        switch (t % 4) {
            case 0:
                return kx::Format("AS\r\nBEGIN\r\n  NEW.A = COALESCE(NEW.A, 0) + %d;\r\nEND",
                                  {std::int64_t{t}});
            case 1:
                return "AS\r\nBEGIN /* keeps B */\r\n  IF (NEW.B IS NULL) THEN NEW.B = OLD.B;\r\nEND";
            case 2:
                if (size_.procedures > 1) {
                    return "AS\r\nDECLARE VARIABLE R INTEGER;\r\nBEGIN\r\n  EXECUTE PROCEDURE " +
                           Procedure(1 + 4 * (t / 4 % ((size_.procedures + 2) / 4))) +
                           " NEW.ID, NEW.B RETURNING_VALUES :R; -- one call\r\nEND";
                }
                [[fallthrough]];
            default:
                return "AS\r\nDECLARE VARIABLE N INTEGER;\r\nBEGIN\r\n  SELECT COUNT(*) FROM " + Table(t) +
                       " WHERE ID = OLD.ID INTO :N;\r\nEND";
        }
    }

    Rows TriggerLayer() const {
        static const char* const events[] = {"BEFORE INSERT", "BEFORE UPDATE", "AFTER INSERT",
                                             "AFTER DELETE"};
        Rows layer;
        for (int t = 0; t < size_.triggers; ++t) {
            layer.push_back(
                kx::Format("CREATE TRIGGER %s FOR %s ACTIVE %s POSITION %d ",
                           {Numbered("TR", t), Table(t), events[t % 4], std::int64_t{t / tables_}}) +
                TriggerBody(t));
        }
        return layer;
    }

    // Grants to every grantee kind on some of the views and computed fields.
    Rows GrantLayer() const {
        Rows layer;
        for (int v = 0; v < size_.views; ++v) {
            if (v % 5 == 0) layer.push_back("GRANT SELECT ON " + View(v) + " TO PUBLIC");
            if (v % 10 == 1) layer.push_back("GRANT SELECT ON " + View(v) + " TO ROLE R_BENCH");
            if (v % 10 == 3 && size_.procedures > 0)
                layer.push_back("GRANT SELECT ON " + View(v) + " TO PROCEDURE " +
                                Procedure(v % size_.procedures));
            if (v % 10 == 7)
                layer.push_back("GRANT UPDATE (A) ON " + View(v) + " TO U_CLERK WITH GRANT OPTION");
        }
        for (int k = 0; k < size_.computedFields; ++k) {
            const std::string on = ") ON " + Table(k);
            if (k % 5 == 0) layer.push_back("GRANT REFERENCES (" + Field(k) + on + " TO U_CLERK");
            if (k % 5 == 2) layer.push_back("GRANT UPDATE (" + Field(k) + on + " TO ROLE R_BENCH");
        }
        return layer;
    }

    SchemaSize size_;
    int tables_;
};

// Own access to the database while the engine has no kit loaded.
class BenchClient {
public:
    BenchClient()
        : client_(TkxFileSystemHelper::GetClientLibraryPath(skFirebird30),
                  TkxFileSystemHelper::GetServerDirectory(skFirebird30)),
          options_(kx::fb::UserConnectOptions("SYSDBA", TkxConfigFileManager::ReadPassword(), "UTF8")) {}

    kx::fb::Client& Get() { return client_; }
    const kx::fb::ConnectOptions& Options() const { return options_; }

private:
    kx::fb::Client client_;
    kx::fb::ConnectOptions options_;
};

void RunLayer(kx::fb::Connection& connection, const Rows& layer) {
    kx::fb::Transaction transaction(connection);
    kx::fb::Statement statement(connection, transaction);
    statement.SetParamCheck(false);
    transaction.Start();
    for (const std::string& sql : layer) {
        statement.SetSQL(sql);
        statement.Execute();
    }
    transaction.Commit();
}

// A few large transactions: the layers, not the objects, pay for the commits that wait for the disk.
void CreateSchema(const std::string& database, const SchemaSize& size) {
    BenchClient client;
    kx::fb::Connection connection(client.Get());
    connection.Create(database, client.Options(), 8192, "WIN1251");
    for (const Rows& layer : SchemaScript(size).Statements())
        if (!layer.empty()) RunLayer(connection, layer);
}

Rows Snapshot(const std::string& database) {
    BenchClient client;
    kx::fb::Connection connection(client.Get());
    connection.Open(database, client.Options());
    return kxtest::MetadataSnapshot(connection);
}

// Lines per kind letter; with `marked`, only those whose source carries the comment marker.
std::map<char, int> CountByKind(const Rows& rows, bool marked = false) {
    std::map<char, int> counts;
    for (const std::string& row : rows)
        if (!marked || row.find(kMarker) != std::string::npos) ++counts[row.front()];
    return counts;
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("the metadata pass failed the benchmark: " + what);
}

void Require(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

void CheckGenerated(const Rows& rows, const SchemaSize& size) {
    std::map<char, int> counts = CountByKind(rows);
    Require(counts['P'] == size.procedures && counts['T'] == size.triggers && counts['V'] == size.views &&
                counts['F'] == size.computedFields,
            kx::Format("the generated schema has %d procedures, %d triggers, %d views and %d computed fields",
                       {std::int64_t{counts['P']}, std::int64_t{counts['T']}, std::int64_t{counts['V']},
                        std::int64_t{counts['F']}}));
}

void CheckParked(const Rows& rows, const SchemaSize& size) {
    std::map<char, int> all = CountByKind(rows);
    std::map<char, int> commented = CountByKind(rows, true);
    Require(commented['P'] == size.procedures && commented['T'] == size.triggers,
            kx::Format("before the backup %d of %d procedures and %d of %d triggers are commented",
                       {std::int64_t{commented['P']}, std::int64_t{size.procedures},
                        std::int64_t{commented['T']}, std::int64_t{size.triggers}}));
    Require(all['V'] == 0 && all['F'] == 0,
            kx::Format("before the backup %d views and %d computed fields are left",
                       {std::int64_t{all['V']}, std::int64_t{all['F']}}));
}

void CheckRestored(const Rows& before, const Rows& after) {
    if (before == after) return;
    Rows lost;
    Rows changed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(changed));
    Fail(kx::Format("%d lines differ after the restore; first lost: %s; first new: %s",
                    {std::int64_t(lost.size() + changed.size()), lost.empty() ? "-" : lost.front(),
                     changed.empty() ? "-" : changed.front()}));
}

// Seconds of one pass, and of its three steps in the order the pass runs them.
struct PassTimes {
    double total = 0;
    std::vector<double> steps;
    bool forcedWrites = false;  // of the database the pass ran on
};

PassTimes Best(const PassTimes& a, const PassTimes& b) {
    PassTimes best{std::min(a.total, b.total), a.steps, a.forcedWrites};
    for (std::size_t step = 0; step < best.steps.size(); ++step)
        best.steps[step] = std::min(a.steps[step], b.steps.at(step));
    return best;
}

struct Measurement {
    SchemaSize size;
    int grants = 0;
    double made = 0;
    PassTimes before;
    double backupAndRestore = 0;
    PassTimes after;
};

Measurement Best(Measurement a, const Measurement& b) {
    a.made = std::min(a.made, b.made);
    a.before = Best(a.before, b.before);
    a.backupAndRestore = std::min(a.backupAndRestore, b.backupAndRestore);
    a.after = Best(a.after, b.after);
    return a;
}

// The step's start line is the one with the time in front ("12:34:56: "); its empty line ends it.
bool IsStartLine(const std::string& text) {
    return text.size() > 10 && text[2] == ':' && text[5] == ':' && text.compare(8, 2, ": ") == 0;
}

class PassRunner {
public:
    explicit PassRunner(const std::string& work)
        : database_(work + "/metadata.fdb"), backup_(work + "/metadata.fbk") {
        engine_.ServerKind = skFirebird30;
        engine_.ConnectionInformation.CharacterSet = "WIN1251";
        engine_.SetDatabaseName(database_);
        // A rejected object, and an ended pass with the error line that follows, are what this benchmark must
        // not measure.
        engine_.OnStepMessage = [this](const std::string& text, std::int32_t, std::int32_t) {
            const bool passEnded = text.find(GetLocalizedString(lsEditingMetadataError)) != std::string::npos;
            if (passEnded || errorFollows_ ||
                text.find(GetLocalizedString(lsObjectLeftCommented)) != std::string::npos) {
                failures_.push_back(text);
            }
            errorFollows_ = passEnded;
            if (IsStartLine(text)) stepStart_ = Clock::now();
            if (text.empty()) {
                times_.steps.push_back(std::chrono::duration<double>(Clock::now() - stepStart_).count());
            }
        };
        // The pass speaks through OnMessage only when it cannot read its function lists.
        engine_.OnMessage = [this](const std::string& text) {
            if (inPass_) failures_.push_back(text);
        };
    }

    Measurement MeasureBest(const SchemaSize& size) {
        Measurement best = Measure(size);
        for (int run = 1; run < kRuns; ++run) best = Best(best, Measure(size));
        return best;
    }

private:
    Measurement Measure(const SchemaSize& size) {
        Measurement m;
        m.size = size;
        // One client library per process: the benchmark's own access needs the engine's unloaded.
        engine_.UnloadIBServer();
        std::filesystem::remove(database_);
        m.made = Seconds([&] { CreateSchema(database_, size); });
        const Rows generated = Snapshot(database_);
        CheckGenerated(generated, size);
        m.grants = CountByKind(generated)['G'];
        WithConnection(&TkxMorvane::CreateWorkTable);
        m.before = RunPass(false);
        CheckParked(Snapshot(database_), size);
        m.backupAndRestore = Seconds([&] {
            engine_.BackupWithService(database_, backup_);
            engine_.Restore(backup_, database_);
        });
        m.after = RunPass(true);
        WithConnection(&TkxMorvane::DropWorkTable);
        CheckRestored(generated, Snapshot(database_));
        std::filesystem::remove(backup_);
        return m;
    }

    void WithConnection(void (TkxMorvane::*operation)()) {
        engine_.Connect();
        (engine_.*operation)();
        engine_.Disconnect();
    }

    PassTimes RunPass(bool afterRestore) {
        kx::MetadataPass pass(engine_, afterRestore);
        times_ = {};
        const std::optional<kx::DatabaseHeader> header = kx::ReadDatabaseHeader(database_);
        times_.forcedWrites = header && header->forcedWrites;
        inPass_ = true;
        times_.total = Seconds([&] { pass.RunMetadataPass(); });
        inPass_ = false;
        if (failures_.empty()) return times_;
        std::string lines = failures_.front();
        if (failures_.size() > 1) lines += " / " + failures_[1];
        Fail((afterRestore ? "after the restore: " : "before the backup: ") + lines);
    }

    std::string database_;
    std::string backup_;
    TkxMorvane engine_;
    Rows failures_;
    bool errorFollows_ = false;
    PassTimes times_;
    Clock::time_point stepStart_;
    bool inPass_ = false;
};

SchemaSize ScaledSize(double share) {
    const auto scaled = [share](int full) { return static_cast<int>(full * share + 0.5); };
    return {scaled(kFullProcedures), scaled(kFullTriggers), scaled(kFullViews), scaled(kFullComputedFields)};
}

double NetMillisecondsPerObject(double seconds, double emptySeconds, int objects) {
    return objects == 0 ? 0 : (seconds - emptySeconds) * 1000 / objects;
}

void PrintHeader() {
    std::printf(
        "Metadata pass, Firebird 3.0 embedded, best of %d runs. ms/object: net of the pass over a database"
        " without objects (first row).\n",
        kRuns);
    std::printf("%7s %6s %6s %5s %6s %6s %7s %10s %8s %8s %9s %9s\n", "objects", "procs", "trigs", "views",
                "fields", "grants", "made s", "bk+rst s", "before s", "after s", "before ms", "after ms");
}

void PrintRow(const Measurement& m, const Measurement& empty) {
    const int objects = m.size.Objects();
    std::printf("%7d %6d %6d %5d %6d %6d %7.2f %10.2f %8.2f %8.2f %9.3f %9.3f\n", objects, m.size.procedures,
                m.size.triggers, m.size.views, m.size.computedFields, m.grants, m.made, m.backupAndRestore,
                m.before.total, m.after.total,
                NetMillisecondsPerObject(m.before.total, empty.before.total, objects),
                NetMillisecondsPerObject(m.after.total, empty.after.total, objects));
    std::fflush(stdout);
}

void PrintRatio(const Measurement& empty, const Measurement& smallest, const Measurement& largest) {
    const auto ratio = [&](PassTimes Measurement::*pass) {
        return NetMillisecondsPerObject((largest.*pass).total, (empty.*pass).total, largest.size.Objects()) /
               NetMillisecondsPerObject((smallest.*pass).total, (empty.*pass).total, smallest.size.Objects());
    };
    std::printf("ms/object at %d objects over ms/object at %d: before %.2f, after %.2f (1 is linear)\n",
                largest.size.Objects(), smallest.size.Objects(), ratio(&Measurement::before),
                ratio(&Measurement::after));
    std::printf("forced writes: %s before the backup, %s after the restore\n",
                largest.before.forcedWrites ? "on" : "off", largest.after.forcedWrites ? "on" : "off");
}

// Each step's milliseconds per object of its own kinds: triggers, procedures, views and computed fields.
void PrintSteps(const std::vector<Measurement>& rows) {
    std::printf("ms per object of each step:\n%7s %14s %14s %14s %14s %14s %14s\n", "objects", "bk triggers",
                "bk procedures", "bk views+flds", "rst views+flds", "rst procedures", "rst triggers");
    for (const Measurement& m : rows) {
        const double views = m.size.views + m.size.computedFields;
        const double before[] = {double(m.size.triggers), double(m.size.procedures), views};
        const double after[] = {views, double(m.size.procedures), double(m.size.triggers)};
        std::printf("%7d", m.size.Objects());
        for (std::size_t step = 0; step < 3; ++step)
            std::printf(" %14.3f", m.before.steps.at(step) * 1000 / before[step]);
        for (std::size_t step = 0; step < 3; ++step)
            std::printf(" %14.3f", m.after.steps.at(step) * 1000 / after[step]);
        std::printf("\n");
    }
}

double ParseScale(const std::string& text) {
    std::size_t used = 0;
    double scale = 0;
    try {
        scale = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !(scale > 0)) throw std::invalid_argument("SCALE must be a positive number");
    return scale;
}

}  // namespace

int main(int argc, char** argv) {
    return kxbench::RunBenchmark(
        argc, argv, "SCALE",
        [](const std::string&, const std::string& work, const std::optional<std::string>& scaleText) {
            const double scale = scaleText ? ParseScale(*scaleText) : 1.0;
            PassRunner runner(work);
            PrintHeader();
            std::vector<Measurement> rows{runner.MeasureBest({})};
            PrintRow(rows.front(), rows.front());
            for (const double share : kSizeShares) {
                rows.push_back(runner.MeasureBest(ScaledSize(share * scale)));
                PrintRow(rows.back(), rows.front());
            }
            PrintRatio(rows.front(), rows[1], rows.back());
            PrintSteps({rows.begin() + 1, rows.end()});
        });
}
