#include "standins/installer/mail_program_standins.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class MailProgramStandIns : public testing::Test {
  protected:
    void SetUp() override { WriteFile(standIn_, "stand-in"); }

    fs::path Program(const char* folderAndName) const {
        return environment_.ProgramFiles() / folderAndName;
    }

    // root_ is declared first so it is built before environment_ and standIn_, whose paths derive
    // from it.
    const TempFolder root_;
    const WindowsEnvironment environment_{root_ / "windows"};
    const fs::path standIn_ = root_ / "kelmora-mailer";
};

TEST_F(MailProgramStandIns, LinkBothProgramsToTheStandIn) {
    ASSERT_TRUE(InstallMailProgramStandIns(environment_, standIn_));
    for (const char* program : {"Outlook Express/msimn.exe", "Windows Mail/winmail.exe"}) {
        EXPECT_TRUE(fs::is_symlink(Program(program))) << program;
        EXPECT_EQ(fs::read_symlink(Program(program)), standIn_) << program;
    }
    EXPECT_TRUE(InstallMailProgramStandIns(environment_, standIn_)) << "a second time";
}

TEST_F(MailProgramStandIns, RepointAnOldLinkAndLeaveARealProgramAlone) {
    fs::create_directories(Program("Windows Mail"));
    fs::create_symlink(root_ / "old-build" / "kelmora-mailer", Program("Windows Mail/winmail.exe"));
    fs::create_directories(Program("Outlook Express"));
    WriteFile(Program("Outlook Express/msimn.exe"), "the real one");

    // The real file makes the result false, yet the stale link beside it is repointed, so one
    // blocked program does not stop the other.
    EXPECT_FALSE(InstallMailProgramStandIns(environment_, standIn_));
    EXPECT_EQ(fs::read_symlink(Program("Windows Mail/winmail.exe")), standIn_);
    EXPECT_FALSE(fs::is_symlink(Program("Outlook Express/msimn.exe")));
    EXPECT_EQ(ReadFile(Program("Outlook Express/msimn.exe")), "the real one");
}

TEST_F(MailProgramStandIns, NothingIsPlacedWithoutTheStandIn) {
    EXPECT_FALSE(InstallMailProgramStandIns(environment_, root_ / "missing"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Program("Windows Mail/winmail.exe"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Program("Outlook Express/msimn.exe"))));
}

TEST_F(MailProgramStandIns, OutlookGoesWhereOffice2007PutsIt) {
    const fs::path outlook = root_ / "kelmora-outlook";
    WriteFile(outlook, "stand-in");
    ASSERT_TRUE(InstallOutlookStandIn(environment_, outlook));
    EXPECT_EQ(fs::read_symlink(Program("Microsoft Office/Office12/Outlook.exe")), outlook);
    // A failed install leaves the link already placed untouched.
    EXPECT_FALSE(InstallOutlookStandIn(environment_, root_ / "missing"));
    EXPECT_EQ(fs::read_symlink(Program("Microsoft Office/Office12/Outlook.exe")), outlook);
}

}  // namespace
}  // namespace platform
