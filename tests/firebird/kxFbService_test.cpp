/*
 * Tests Service against the embedded engine. SetUp creates a WIN1251 database with 4096-byte pages
 * and attaches the service as SYSDBA. Backup and Restore each build a ServiceRequest, start it and
 * read all its output lines. The tests check that a plain backup writes a file and no output, that
 * a verbose one reports its last step, and that a restore keeps the page size and buffers asked
 * for. They also check that restore failures carry the server's codes, and that a detached service
 * refuses to start or read.
 */
#include "firebird/kxFbService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace {

namespace spb = kx::fb::spb;
using kx::fb::Service;
using kx::fb::ServiceRequest;

constexpr std::uint32_t kBackupOptions = 0x0B;
constexpr std::uint32_t kRestoreReplace = 0x1000;

class FbServiceTest : public testing::Test {
protected:
    // SetUp runs after the members are built, so client_ and service_ exist. The temporary
    // connection creates the database and is gone before the service attaches.
    void SetUp() override {
        kx::fb::Connection(*client_).Create(database_, kxtest::EmbeddedOptions(), 4096, "WIN1251");
        service_.Attach("SYSDBA", "masterkey");
    }

    // Without the verbose flag the request asks for no progress lines, so only messages would come
    // back.
    std::vector<std::string> Backup(bool verbose) {
        ServiceRequest request(spb::kActionBackup);
        request.AddText(spb::kDatabaseName, database_).AddText(spb::kBackupFile, backup_);
        request.AddInteger(spb::kOptions, kBackupOptions);
        if (verbose) request.AddFlag(spb::kVerbose);
        service_.Start(request);
        return service_.ReadOutput();
    }

    // Every restore asks for 16384-byte pages and 300 buffers, whatever the source.
    std::vector<std::string> Restore(const std::string& from, const std::string& to, std::uint32_t options) {
        service_.Start(ServiceRequest(spb::kActionRestore)
                           .AddText(spb::kBackupFile, from)
                           .AddText(spb::kDatabaseName, to)
                           .AddInteger(spb::kOptions, options)
                           .AddInteger(spb::kRestorePageSize, 16384)
                           .AddInteger(spb::kRestoreBuffers, 300));
        return service_.ReadOutput();
    }

    std::unique_ptr<kx::fb::Client> client_ = kxtest::LoadFirebirdClient();
    kxtest::TempDir dir_;
    std::string database_ = dir_.File("source.fdb");
    std::string backup_ = dir_.File("source.fbk");
    // service_ is declared after client_ because its initializer uses it; members are built in
    // declaration order.
    Service service_{*client_};
};

TEST_F(FbServiceTest, ACleanBackupWritesABackupAndNoOutput) {
    EXPECT_TRUE(Backup(false).empty());
    // The backup file must carry backup format 10.
    EXPECT_EQ(kx::ReadBackupFormat(backup_), 10);
}

TEST_F(FbServiceTest, AVerboseBackupReportsEveryStepUpToTheEnd) {
    const auto lines = Backup(true);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("gbak:closing file, committing, and finishing"), std::string::npos)
        << lines.back();
}

TEST_F(FbServiceTest, RestoreTakesPageSizeAndBuffers) {
    Backup(false);
    const std::string restored = dir_.File("restored.fdb");
    EXPECT_TRUE(Restore(backup_, restored, kRestoreReplace).empty());
    const auto header = kx::ReadDatabaseHeader(restored);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->pageSize, 16384);
    EXPECT_EQ(header->flags & 0xFFFF,
              0x0012);  // a complete restore: dialect 3, forced writes, no shutdown bits
    kx::fb::Connection connection(*client_);
    connection.Open(restored, kxtest::EmbeddedOptions());
    // The 300 buffers asked for at restore are stored in the database and reported when it is
    // opened.
    EXPECT_EQ(connection.NumBuffers(), 300);
}

TEST_F(FbServiceTest, RestoreErrorsCarryTheServersCodes) {
    Backup(false);
    const struct {
        const char* description;
        std::string from;
        std::string to;
        std::uint32_t options;
        std::int64_t code;
    } cases[] = {
        {"not a backup", database_, dir_.File("a.fdb"), kRestoreReplace, 336330797},
        {"missing backup", dir_.File("missing.fbk"), dir_.File("b.fdb"), kRestoreReplace, 336330817},
        {"target exists without replace", backup_, database_, 0, 336330766},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Restore must throw a ServerError whose codes include the case's code; returning normally
        // fails the case.
        try {
            Restore(c.from, c.to, c.options);
            FAIL() << "no exception";
        } catch (const kx::fb::ServerError& error) {
            EXPECT_TRUE(error.HasErrorCode(c.code)) << error.what();
        }
    }
}

TEST_F(FbServiceTest, WithoutAnAttachmentNothingStarts) {
    // After Detach, both Start and NextLine throw runtime_error instead of reaching the engine.
    service_.Detach();
    EXPECT_FALSE(service_.IsAttached());
    EXPECT_THROW(service_.Start(ServiceRequest(spb::kActionBackup)), std::runtime_error);
    EXPECT_THROW(service_.NextLine(), std::runtime_error);
}

}  // namespace
