#include "encode/settings_location.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

fs::perms PermissionsOf(const std::string& path) {
    return fs::status(path).permissions();
}

// The program's folder (dir/program) and an environment whose answers the test
// sets: by default the folder cannot be written and XDG_CONFIG_HOME is dir/xdg.
class SettingsLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir.Path("program"));
        environment.configHome = dir.Path("xdg");
        environment.home = dir.Path("home");
        environment.canWrite = [this](const std::string& folder) {
            asked.push_back(folder);
            return writable;
        };
    }

    std::string ProgramFolder() const { return dir.Path("program") + "/"; }
    std::string Choose(std::string_view named = {}) const {
        return ChooseSettingsPath(ProgramFolder(), named, environment);
    }

    test::TempDir dir;
    SettingsEnvironment environment;
    bool writable = false;
    mutable std::vector<std::string> asked;
};

TEST_F(SettingsLocationTest, WritableProgramFolderKeepsTheFileBesideTheProgram) {
    writable = true;
    EXPECT_EQ(Choose(), dir.Path("program/encoder.ini"));
    EXPECT_EQ(asked, std::vector<std::string>{ProgramFolder()});
    EXPECT_FALSE(dir.Exists("xdg"));
}

TEST_F(SettingsLocationTest, NamedFileWinsAndNothingIsCreated) {
    dir.WriteFile("program/encoder.ini", Bytes("[Defaulf Settings]\nTitle=Site\n"));
    EXPECT_EQ(Choose("/somewhere/mine.ini"), "/somewhere/mine.ini");
    EXPECT_FALSE(dir.Exists("xdg"));
    EXPECT_FALSE(dir.Exists("home"));
}

TEST_F(SettingsLocationTest, ReadOnlyProgramFolderStartsTheUserFileAsACopy) {
    const std::string site =
        "; site defaults\r\n[Defaulf Settings]\r\nTitle=Site\r\nCopyByte=1\r\n";
    dir.WriteFile("program/encoder.ini", Bytes(site));
    const std::string chosen = Choose();
    EXPECT_EQ(chosen, dir.Path("xdg/quorvane/encoder.ini"));
    EXPECT_EQ(Text(dir.ReadFile("xdg/quorvane/encoder.ini")), site);
    EXPECT_EQ(PermissionsOf(dir.Path("xdg")), fs::perms::owner_all);
    EXPECT_EQ(PermissionsOf(dir.Path("xdg/quorvane")), fs::perms::owner_all);
    // No temporary file is left beside the copy.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.Path("xdg/quorvane")), fs::directory_iterator()),
        1);
}

TEST_F(SettingsLocationTest, UserFileOnceMadeIsNotReplacedByTheProgramFolders) {
    dir.WriteFile("program/encoder.ini", Bytes("[Defaulf Settings]\nTitle=Site\n"));
    fs::create_directories(dir.Path("xdg/quorvane"));
    dir.WriteFile("xdg/quorvane/encoder.ini", Bytes("[Defaulf Settings]\nTitle=Mine\n"));
    EXPECT_EQ(Choose(), dir.Path("xdg/quorvane/encoder.ini"));
    EXPECT_EQ(Text(dir.ReadFile("xdg/quorvane/encoder.ini")), "[Defaulf Settings]\nTitle=Mine\n");
}

TEST_F(SettingsLocationTest, DefaultsAreReadFromTheCopyAndSavedThereOnly) {
    const std::string site = "[Defaulf Settings]\nTitle=Site\nCompressionType=2\n";
    dir.WriteFile("program/encoder.ini", Bytes(site));
    test::ScriptedHost host;
    AppState state{host};
    state.SettingsPath = Choose();
    LoadDefaults(state);
    EXPECT_EQ(state.Defaults.Title, "Site");
    EXPECT_EQ(state.Defaults.CompressionType, 2);
    state.Defaults.Title = "Changed by the user";
    SaveDefaults(state);
    EXPECT_EQ(Text(dir.ReadFile("program/encoder.ini")), site);
    EXPECT_NE(Text(dir.ReadFile("xdg/quorvane/encoder.ini")).find("Title=Changed by the user\n"),
              std::string::npos);
}

TEST_F(SettingsLocationTest, WithoutAProgramFileTheUserFolderIsReadyForSaving) {
    const std::string chosen = Choose();
    ASSERT_EQ(chosen, dir.Path("xdg/quorvane/encoder.ini"));
    EXPECT_FALSE(dir.Exists("xdg/quorvane/encoder.ini"));
    test::ScriptedHost host;
    AppState state{host};
    state.SettingsPath = chosen;
    SaveDefaults(state);
    EXPECT_EQ(Text(dir.ReadFile("xdg/quorvane/encoder.ini")),
              "[Defaulf Settings]\nTitle=\nAuthor=\nCopyright=\nCopyByte=0\nCompressionType=1\n");
}

TEST_F(SettingsLocationTest, HomeConfigFolderServesWhenXdgConfigHomeIsUnsetOrRelative) {
    for (const char* configHome : {"", "relative/config"}) {
        environment.configHome = configHome;
        EXPECT_EQ(Choose(), dir.Path("home/.config/quorvane/encoder.ini")) << configHome;
    }
    EXPECT_TRUE(fs::is_directory(dir.Path("home/.config/quorvane")));
    EXPECT_FALSE(dir.Exists("relative"));
}

TEST_F(SettingsLocationTest, ProgramFileIsReadWhenNoUserFolderCanBeHad) {
    dir.WriteFile("program/encoder.ini", Bytes("[Defaulf Settings]\nTitle=Site\n"));
    environment.configHome.clear();
    environment.home.clear();
    EXPECT_EQ(Choose(), dir.Path("program/encoder.ini"));
    // A folder that cannot be made: its parent is a file.
    dir.WriteFile("file", Bytes("x"));
    environment.configHome = dir.Path("file/config");
    EXPECT_EQ(Choose(), dir.Path("program/encoder.ini"));
}

TEST_F(SettingsLocationTest, UnknownOrRelativeProgramFolderHasNoSettingsFile) {
    EXPECT_EQ(ChooseSettingsPath("", "", environment), "");
    EXPECT_EQ(ChooseSettingsPath("program/", "", environment), "");
    EXPECT_EQ(ChooseSettingsPath("", "/named.ini", environment), "/named.ini");
    EXPECT_FALSE(dir.Exists("xdg"));
}

// Run by root, an installed program can write beside itself, and must not: the
// file would be left in a folder its package owns, and copied to every new user.
TEST_F(SettingsLocationTest, InstalledProgramKeepsItsSettingsInTheUsersFolderEvenWhenWritable) {
    writable = true;
    environment.installedProgramDir = "lib/quorvane";
    fs::create_directories(dir.Path("usr/lib/quorvane"));
    const std::string site = "[Defaulf Settings]\nTitle=Site\n";
    dir.WriteFile("usr/lib/quorvane/encoder.ini", Bytes(site));
    for (const std::string& folder :
         {dir.Path("usr/lib/quorvane"), dir.Path("usr/lib/quorvane/")}) {
        EXPECT_EQ(ChooseSettingsPath(folder, "", environment), dir.Path("xdg/quorvane/encoder.ini"))
            << folder;
    }
    EXPECT_EQ(Text(dir.ReadFile("xdg/quorvane/encoder.ini")), site);  // the site file, copied
    test::ScriptedHost host;
    AppState state{host};
    state.SettingsPath = ChooseSettingsPath(dir.Path("usr/lib/quorvane"), "", environment);
    SaveDefaults(state);
    EXPECT_EQ(Text(dir.ReadFile("usr/lib/quorvane/encoder.ini")), site);
    // A build tree's folder still keeps the file beside the program.
    EXPECT_EQ(Choose(), dir.Path("program/encoder.ini"));
}

TEST(SettingsLocation, InstalledProgramFolderIsTheInstallFolderUnderAnyPrefix) {
    struct Case {
        const char* folder;
        bool installed;
    };
    for (const Case c :
         {Case{"/usr/lib/quorvane", true}, Case{"/usr/local/lib/quorvane/", true},
          Case{"/tmp/unpacked/usr/lib/quorvane", true}, Case{"/usr/lib/quorvane2", false},
          Case{"/usr/xlib/quorvane", false}, Case{"/home/me/quorvane/build/release/bin", false},
          Case{"lib/quorvane", false}, Case{"", false}}) {
        EXPECT_EQ(IsInstalledProgramFolder(c.folder, "lib/quorvane"), c.installed) << c.folder;
    }
    EXPECT_FALSE(IsInstalledProgramFolder("/usr/lib/quorvane", ""));
}

TEST(SettingsEnvironment, TakesXdgConfigHomeAndHomeFromTheProcess) {
    test::TempDir dir;
    test::ScopedEnv configHome("XDG_CONFIG_HOME", dir.Path("config"));
    test::ScopedEnv home("HOME", dir.Path("home"));
    SettingsEnvironment environment = SettingsEnvironment::OfProcess();
    EXPECT_EQ(UserSettingsFolder(environment), dir.Path("config/quorvane"));
    {
        test::ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(UserSettingsFolder(SettingsEnvironment::OfProcess()),
                  dir.Path("home/.config/quorvane"));
    }
    ASSERT_TRUE(environment.canWrite);
    EXPECT_TRUE(environment.canWrite(dir.path()));
    EXPECT_EQ(environment.installedProgramDir, "lib/quorvane");
    EXPECT_FALSE(environment.canWrite(dir.Path("missing")));
}

TEST(SettingsEnvironment, WithoutHomeTheAccountsHomeFolderIsUsed) {
    test::ScopedEnv home("HOME", std::nullopt);
    const std::string folder = SettingsEnvironment::OfProcess().home;
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
}

// Runs answer as an unprivileged user: in a child process that gives up root
// when the tests run as root (whom permission bits do not stop).
bool AnswerAsUnprivilegedUser(const std::function<bool()>& answer) {
    if (::geteuid() != 0)
        return answer();
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(answer() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not give up root";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(FolderWritable, FollowsThePermissionsOfTheFolderForAnOrdinaryUser) {
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir.Path("closed"));
    fs::create_directory(dir.Path("open"));
    fs::permissions(dir.Path("closed"), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    fs::permissions(dir.Path("open"), fs::perms::all);
    if (::geteuid() != 0)
        fs::permissions(dir.Path("closed"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(AnswerAsUnprivilegedUser([&] { return FolderWritable(dir.Path("closed")); }));
    EXPECT_TRUE(AnswerAsUnprivilegedUser([&] { return FolderWritable(dir.Path("open")); }));
}

}  // namespace
}  // namespace qv
