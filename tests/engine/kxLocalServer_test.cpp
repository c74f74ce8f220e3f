// The server of a 32-bit kit, run for the program on 127.0.0.1: found by its files, started on a free port
// with a root of its own, stopped with everything it made; a kit whose programs cannot run says what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/detail/kxLocalServer.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxNetwork.h"
#include "support/kxFirebirdKit.h"
#include "support/kxProgramDirectory.h"
#include "support/kxTestSupport.h"

namespace {

class LocalServerTest : public testing::Test {
protected:
    void SetUp() override {
        KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25-i386"));
        kit_ = kxtest::CopyFirebird25I386Kit(program_.Path());
    }

    kxtest::ScopedProgramDirectory program_;
    std::string kit_;
};

TEST_F(LocalServerTest, AKitIsRunAsAServerWhenItsLibrariesAreOfAnotherClass) {
    KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
    EXPECT_TRUE(kx::IsServerKit(kit_));
    EXPECT_FALSE(kx::IsServerKit(kxtest::CopyFirebird25Kit(program_.Path())));
    EXPECT_FALSE(kx::IsServerKit(kxtest::FirebirdKitDirectory()));
    EXPECT_FALSE(kx::IsServerKit(program_.File("FB/none/")));
}

// The kit run as a server serves its own structures, and the others only where no kit in the process opens
// them: it is the slower road.
TEST_F(LocalServerTest, ThePlaceOfThe15KitServesWhatOnlyItOpens) {
    KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
    EXPECT_TRUE(TkxFileSystemHelper::RunsAsServer(skFirebird15));
    EXPECT_EQ(TkxFileSystemHelper::WorkKitFor(skFirebird20), skFirebird15);
    kxtest::CopyFirebird25Kit(program_.Path());
    EXPECT_FALSE(TkxFileSystemHelper::RunsAsServer(skFirebird25));
    EXPECT_EQ(TkxFileSystemHelper::WorkKitFor(skFirebird15), skFirebird15);
    EXPECT_EQ(TkxFileSystemHelper::WorkKitFor(skFirebird20), skFirebird25);
    EXPECT_EQ(TkxFileSystemHelper::WorkKitFor(skFirebird21), skFirebird25);
}

TEST_F(LocalServerTest, TwoServersAtOnceShareNothingAndLeaveNothingBehind) {
    auto first = std::make_unique<kx::LocalServer>(kit_);
    auto second = std::make_unique<kx::LocalServer>(kit_);
    EXPECT_NE(first->Port(), second->Port());
    EXPECT_NE(first->RootDirectory(), second->RootDirectory());
    EXPECT_EQ(first->Address(), "127.0.0.1/" + std::to_string(first->Port()));
    for (const auto* server : {first.get(), second.get()}) {
        EXPECT_TRUE(kx::net::LoopbackPortAccepts(server->Port()));
        EXPECT_TRUE(std::filesystem::exists(server->RootDirectory() + "security2.fdb"));
    }
    const auto port = first->Port();
    const std::string root = first->RootDirectory();
    first.reset();
    EXPECT_FALSE(kx::net::LoopbackPortAccepts(port));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_TRUE(kx::net::LoopbackPortAccepts(second->Port()));
    // The kit itself gets nothing of the servers' own.
    EXPECT_FALSE(std::filesystem::exists(kit_ + "firebird.log"));
}

TEST_F(LocalServerTest, AServerThatCannotStartOrRunSaysWhy) {
    struct Case {
        const char* name;
        const char* program;  // what bin/fb_smp_server becomes
        kx::AddedText text;
        const char* detail;
    };
    const Case cases[] = {
        {"not a program of this machine",
         "\x7f"
         "ELF garbage",
         kx::AddedText::KitCannotRun, "Exec format error"},
        {"a server that ends at once",
         "#!/bin/sh\n[ \"$1\" = -z ] && exit 0\necho 'bind errno = 98'\nexit 1\n",
         kx::AddedText::ServerNotStarted, "bind errno = 98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string server = kit_ + "bin/fb_smp_server";
        kxtest::WriteFile(server, c.program);
        std::filesystem::permissions(server, std::filesystem::perms::owner_all);
        try {
            kx::LocalServer started(kit_);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            const std::string text = kx::GetAddedText(c.text);
            EXPECT_TRUE(std::string(e.what()).starts_with(text.substr(0, text.find('%')))) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
    }
}

}  // namespace
