// The real program on the default Windows environment, run without a person as
// "bash scripts/run" runs it without a display: the first run sets up the environment (the
// stand-in mail programs, the sample accounts once, the marker), and the run saves a picture
// of the terms and one after the click on "同意する", which shows the account list.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/files/windows_environment.h"
#include "platform/html/screenshot.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "platform/windows/owner_window.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "stores/new_account_settings.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/local_provider.h"
#include "tests/support/mail_store.h"
#include "tests/support/process_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The accounts the first run adds, as the list shows them.
struct Sample {
    const char16_t* name;
    const char16_t* email;
};
const Sample kSamples[] = {{u"hanako@tk.kelnet.test", u"hanako@tk.kelnet.test"},
                           {u"仕事用", u"h.yamada@kelmail.example"},
                           {u"旧プロバイダ", u"hanako@old-isp.example"}};

class HeadlessRun : public testing::Test {
  protected:
    // The environment the program chooses by itself, under a data folder of the test's own.
    fs::path Root() const { return home_ / "data" / "kelmora" / "windows"; }

    // Runs the program without a chosen environment, saving its pictures to `picture`, with
    // a home of the test's own; under the umask `mask` when one is given; taking `steps`
    // after the first picture when given, else clicking 同意する; on the Windows environment,
    // asked for as scripts/run asks for it, unless `windowsEnvironment` is false.
    void Run(const fs::path& picture, std::optional<mode_t> mask = std::nullopt,
             const char* steps = nullptr, bool windowsEnvironment = true) {
        fs::create_directories(home_ / "runtime", error_);
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
        const pid_t child = fork();
        if (child == 0) {
            if (mask) umask(*mask);
            unsetenv("KELMORA_WINDOWS_ENV");
            setenv("HOME", home_.c_str(), 1);
            setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
            setenv("KELMORA_SCREENSHOT", picture.c_str(), 1);
            setenv("KELMORA_SCREENSHOT_CLICK", "BtnApprove", 1);
            if (steps) setenv("KELMORA_SCREENSHOT_STEPS", steps, 1);
            if (windowsEnvironment) {
                execl(KELMORA_BINARY, KELMORA_BINARY, "--mail-program", "windows", nullptr);
            } else {
                execl(KELMORA_BINARY, KELMORA_BINARY, nullptr);
            }
            _exit(127);
        }
        const auto status = testing_support::WaitForExit(child, 180s);
        ASSERT_TRUE(status.has_value()) << "the run did not end by itself";
        EXPECT_TRUE(WIFEXITED(*status));
    }

    // The names of the accounts in the environment's hive.
    std::vector<std::u16string> AccountNames() {
        platform::RegistryHive hive(Root() / "registry" / "HKEY_CURRENT_USER.reg");
        std::vector<std::u16string> names;
        hive.Read([&](const platform::RegistryTree& tree) {
            for (const platform::RegistryKey* key : platform::AccountKeys(tree)) {
                const auto name = key->FindValue(u"Account Name");
                names.push_back(name ? name->text : u"-");
            }
            return platform::ERROR_SUCCESS;
        });
        return names;
    }

    void RemoveAccounts() {
        platform::RegistryHive hive(Root() / "registry" / "HKEY_CURRENT_USER.reg");
        ASSERT_EQ(platform::ERROR_SUCCESS, hive.Change([](platform::RegistryTree& tree) {
            std::vector<std::u16string> paths;
            for (const platform::RegistryKey* key : platform::AccountKeys(tree)) {
                paths.push_back(key->path);
            }
            for (const std::u16string& path : paths) tree.Erase(path);
            return platform::ERROR_SUCCESS;
        }));
    }

    const TempFolder temp_;
    const fs::path home_ = temp_.Path();
    std::error_code error_;
};

// The share of pixels that differ between two pictures of the same size; 1 when the sizes
// differ or a picture cannot be read.
double Difference(const fs::path& a, const fs::path& b) {
    GdkPixbuf* first = gdk_pixbuf_new_from_file(a.c_str(), nullptr);
    GdkPixbuf* second = gdk_pixbuf_new_from_file(b.c_str(), nullptr);
    double share = 1;
    if (first && second && gdk_pixbuf_get_width(first) == gdk_pixbuf_get_width(second) &&
        gdk_pixbuf_get_height(first) == gdk_pixbuf_get_height(second) &&
        gdk_pixbuf_get_n_channels(first) == gdk_pixbuf_get_n_channels(second)) {
        const int width = gdk_pixbuf_get_width(first), height = gdk_pixbuf_get_height(first);
        const int channels = gdk_pixbuf_get_n_channels(first);
        long differing = 0;
        for (int y = 0; y < height; ++y) {
            const guchar* p = gdk_pixbuf_get_pixels(first) + y * gdk_pixbuf_get_rowstride(first);
            const guchar* q = gdk_pixbuf_get_pixels(second) + y * gdk_pixbuf_get_rowstride(second);
            for (int x = 0; x < width; ++x) {
                if (std::memcmp(p + x * channels, q + x * channels, channels) != 0) ++differing;
            }
        }
        share = static_cast<double>(differing) / (static_cast<double>(width) * height);
    }
    if (first) g_object_unref(first);
    if (second) g_object_unref(second);
    return share;
}

// Whether a picture shows more than an empty window: many colours, not one.
bool Painted(const fs::path& path) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!picture) return false;
    std::set<std::uint32_t> colours;
    const int channels = gdk_pixbuf_get_n_channels(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture); y += 7) {
        const guchar* row = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture);
        for (int x = 0; x < gdk_pixbuf_get_width(picture); x += 7) {
            const guchar* p = row + x * channels;
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    }
    g_object_unref(picture);
    return colours.size() > 50;
}

// A picture of the account list with the sample accounts, taken in this process.
// `terms` is a picture of the terms screen.
void PictureOfTheSampleList(const fs::path& path, const fs::path& terms) {
    platform::WindowsEnvironment::Current().SetVersion({6, 1});
    testing_support::ClearMailStore();
    for (const Sample& sample : kSamples) {
        NewAccountSettings s;
        s.accountName = sample.name;
        s.email = sample.email;
        s.popServer = u"pop.example";
        s.smtpServer = u"smtp.example";
        s.userName = u"u";
        s.password = u"p";
        COEAccountManager().CreateAccount(s, false);
    }
    const fs::path before = path.string() + ".terms.png";
    const fs::path last = path.string() + ".last.png";
    // The window shows a screen once the engine's picture of it has arrived; it has settled
    // when two pictures in a row are the same and `ready` holds for them.
    auto settled = [&](const fs::path& picture, const std::function<bool()>& ready) {
        return PumpUntil([&] {
            platform::SaveWindowScreenshot(platform::CurrentOwnerWindow(), picture.c_str());
            const bool same = Difference(picture, last) == 0 && ready();
            fs::copy_file(picture, last, fs::copy_options::overwrite_existing);
            return same;
        });
    };
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        ASSERT_TRUE(settled(before, [&] {
            return Painted(before) &&
                   w.Page(
                       "Array.from(document.images).filter(i => i.getClientRects().length)"
                       ".every(i => i.complete && i.naturalWidth > 0)") == "true";
        }));
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }));
        EXPECT_TRUE(settled(path, [&] { return Difference(path, terms) > 0.05; }));
    });
    wizard.DoModal();
    testing_support::ClearMailStore();
}

}  // namespace

TEST_F(HeadlessRun, TheFirstRunSetsUpTheEnvironmentAndThePicturesShowTermsAndList) {
    const fs::path picture = home_ / "wizard.png";
    Run(picture);
    EXPECT_TRUE(fs::exists(Root() / "Program Files" / "Windows Mail" / "winmail.exe"));
    EXPECT_TRUE(fs::exists(Root() / "Program Files" / "Outlook Express" / "msimn.exe"));
    EXPECT_TRUE(fs::exists(Root() / "sample-accounts-added"));
    std::vector<std::u16string> expected;
    for (const Sample& sample : kSamples) expected.push_back(sample.name);
    EXPECT_EQ(expected, AccountNames());

    const fs::path list = home_ / "wizard-BtnApprove.png";
    ASSERT_TRUE(fs::exists(picture));
    ASSERT_TRUE(fs::exists(list));
    const fs::path reference = home_ / "reference-list.png";
    PictureOfTheSampleList(reference, picture);

    EXPECT_LT(Difference(list, reference), 0.01) << "the second picture is not the list";

    // The sample accounts come once: a store the customer emptied stays empty.
    RemoveAccounts();
    ASSERT_TRUE(AccountNames().empty());
    Run(picture);
    const std::vector<std::u16string> after = AccountNames();
    EXPECT_TRUE(after.empty()) << after.size() << " accounts after the second run";
}

// The steps "bash scripts/run" takes as root: the new-account road with a sample customer of
// the local provider, a picture after each step that shows a screen of its own, to the end:
// the account is set up.
TEST_F(HeadlessRun, TheStepsWalkTheNewAccountRoadWithAPictureOfEachScreen) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    Run(home_ / "wizard.png", std::nullopt,
        "BtnApprove click #BtnApprove until page2\n"
        "new click #page2>.subwnd2>.ButtonL until page3\n"
        "filled fill email=taro@tk.kelnet.test pw_show=Taro-2026 displayname=山田太郎\n"
        "confirm click #BtnCheck until page4\n"
        "finish click #BtnCreate until page5\n");
    const char* pictures[] = {"wizard",        "wizard-BtnApprove", "wizard-new",
                              "wizard-filled", "wizard-confirm",    "wizard-finish"};
    fs::path before;
    for (const char* name : pictures) {
        const fs::path picture = home_ / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(picture)) << name;
        EXPECT_TRUE(Painted(picture)) << name;
        if (!before.empty()) EXPECT_GT(Difference(before, picture), 0.005) << name;
        before = picture;
    }
    const std::vector<std::u16string> names = AccountNames();
    EXPECT_EQ(1, std::count(names.begin(), names.end(), u"taro@tk.kelnet.test"));
}

// A user whose Thunderbird has a profile gets the account set up there: the run makes no
// Windows environment, and the click on 同意する reaches Thunderbird's list.
TEST_F(HeadlessRun, AThunderbirdProfileIsChosenOverTheWindowsEnvironment) {
    const auto installed = thunderbird::FindInstalledThunderbird();
    if (!installed) GTEST_SKIP() << "needs Debian's thunderbird package";
    const thunderbird::ProfileLookup made =
        thunderbird::CreateDefaultProfile(home_ / ".thunderbird", installed->hash);
    ASSERT_TRUE(made.profile) << made.error;
    // A launcher save that was stopped midway.
    fs::create_directories(home_ / "Desktop");
    const fs::path unfinished = home_ / "Desktop" / "kelmora-thunderbird.desktop.tmp";
    std::ofstream(unfinished) << "[Desktop";

    const fs::path picture = home_ / "wizard.png";
    Run(picture, std::nullopt, nullptr, false);
    EXPECT_TRUE(fs::exists(home_ / "wizard-BtnApprove.png"));
    EXPECT_FALSE(fs::exists(Root())) << "the Windows environment was set up";
    EXPECT_FALSE(fs::exists(made.profile->folder / "prefs.js")) << "nothing is written";
    EXPECT_FALSE(fs::exists(unfinished));
}

// A fresh home on this machine, where Thunderbird is installed but has never run: the
// wizard takes Thunderbird, not the Windows environment, and writes nothing before 設定する.
TEST_F(HeadlessRun, AFreshHomeGetsTheInstalledThunderbirdNotTheWindowsEnvironment) {
    if (!thunderbird::FindInstalledThunderbird()) {
        GTEST_SKIP() << "needs Debian's thunderbird package";
    }
    Run(home_ / "wizard.png", std::nullopt, nullptr, false);
    EXPECT_TRUE(fs::exists(home_ / "wizard-BtnApprove.png"));
    EXPECT_FALSE(fs::exists(Root())) << "the Windows environment was set up";
    EXPECT_FALSE(fs::exists(home_ / ".thunderbird")) << "a profile before 設定する";
}

// A save stopped midway leaves its new content beside the file it was to replace; the next
// start removes it, the hive's copy (passwords and all) and each desktop shortcut's alike.
TEST_F(HeadlessRun, TheStartRemovesWhatStoppedSavesLeft) {
    const fs::path desktop = Root() / "Desktop";
    fs::create_directories(desktop);
    fs::create_directories(Root() / "registry");
    fs::permissions(Root(), fs::perms::owner_all);
    fs::permissions(Root() / "registry", fs::perms::owner_all);
    const fs::path left[] = {Root() / "registry" / "HKEY_CURRENT_USER.reg.tmp",
                             desktop / "Windowsメール.lnk.tmp", desktop / "OutlookExpress.lnk.tmp",
                             desktop / "Microsoft Office Outlook.lnk.tmp"};
    for (const fs::path& file : left) WriteFile(file, "half a save");
    Run(home_ / "wizard.png");
    for (const fs::path& file : left) EXPECT_FALSE(fs::exists(file)) << file;
}

// Whatever the umask, every file and folder the run makes is the user's alone: the
// environment with its marker, the pictures, and what the web engine keeps in its cache.
TEST_F(HeadlessRun, UnderAnOpenUmaskEverythingTheRunMakesIsTheUsersAlone) {
    Run(home_ / "wizard.png", 0);
    ASSERT_TRUE(fs::exists(Root() / "sample-accounts-added"));
    ASSERT_TRUE(fs::is_directory(home_ / "cache" / "kelmora"));
    std::vector<std::string> open;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home_)) {
        struct stat facts {};
        if (lstat(entry.path().c_str(), &facts) != 0 || S_ISLNK(facts.st_mode)) continue;
        if (facts.st_mode & 077) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", facts.st_mode & 07777);
            open.push_back(fs::relative(entry.path(), home_).string() + " " + mode);
        }
    }
    EXPECT_EQ(open, std::vector<std::string>{});
}
