#include "encode/codec_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/conversion_setting.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class RegistryTest : public ::testing::Test {
protected:
    void Discover() { DiscoverCodecs(state, dir.path()); }

    // Each row as "file name|display name|type code|codec id".
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const CodecEntry& row : state.Codecs) {
            rows.push_back(std::filesystem::path(row.Path).filename().string() + "|" +
                           row.DisplayName + "|" + std::to_string(row.TypeCode) + "|" +
                           CodecIdOfPath(row.Path));
        }
        return rows;
    }

    test::ScriptedHost host;
    AppState state{host};
    test::TempDir dir;
};

// Settings file

TEST_F(RegistryTest, MissingSettingsFileIsRecreatedWithTheFiveKeysInOrder) {
    Discover();
    EXPECT_EQ(state.SettingsPath, dir.Path("encoder.ini"));
    EXPECT_EQ(state.CodecCount(), 0);
    EXPECT_EQ(state.Defaults.CompressionType, 1);
    SaveDefaults(state);
    EXPECT_EQ(Text(dir.ReadFile("encoder.ini")),
              "[Defaulf Settings]\nTitle=\nAuthor=\nCopyright=\nCopyByte=0\nCompressionType=1\n");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RegistryTest, DefaultsComeFromTheFileOrTheInitialValues) {
    dir.WriteFile("encoder.ini", Bytes("[defaulf SETTINGS]\nTitle=Morning news\nCopyByte=257\n"
                                       "Copyright=" +
                                       std::string(300, 'c') + "\n"));
    state.Defaults.Author = "stale";
    state.Defaults.CompressionType = 4;
    Discover();
    EXPECT_EQ(state.Defaults.Title, "Morning news");
    EXPECT_EQ(state.Defaults.Author, "");
    EXPECT_EQ(state.Defaults.Copyright, std::string(255, 'c'));
    EXPECT_EQ(state.Defaults.CopyByte, 1);  // the low 8 bits of 257
    EXPECT_EQ(state.Defaults.CompressionType, 1);
}

TEST_F(RegistryTest, SavingKeepsOtherSectionsCommentsAndKeyOrder) {
    dir.WriteFile("encoder.ini", Bytes("; written by hand\n[Paths]\nlast=/tmp\n\n"
                                       "[Defaulf Settings]\nTitle=old\n; keep me\n"
                                       "CompressionType=3\n\n[Other]\nTitle=x\n"));
    Discover();
    state.Defaults = {"New \"title\"", "Ann", "", 1, 2};
    SaveDefaults(state);
    EXPECT_EQ(Text(dir.ReadFile("encoder.ini")),
              "; written by hand\n[Paths]\nlast=/tmp\n\n"
              "[Defaulf Settings]\nTitle=New \"title\"\n; keep me\nCompressionType=2\n"
              "Author=Ann\nCopyright=\nCopyByte=1\n\n[Other]\nTitle=x\n");

    AppState reread{host};
    DiscoverCodecs(reread, dir.path());
    EXPECT_EQ(reread.Defaults.Title, "New \"title\"");
    EXPECT_EQ(reread.Defaults.Author, "Ann");
    EXPECT_EQ(reread.Defaults.CopyByte, 1);
    EXPECT_EQ(reread.Defaults.CompressionType, 2);
}

TEST_F(RegistryTest, ConversionSettingIsStoredAsOneOrZeroInItsOwnSection) {
    const std::string defaults = "[Defaulf Settings]\nTitle=Talk\nCopyByte=1\n";
    dir.WriteFile("encoder.ini", Bytes(defaults));
    const std::string path = dir.Path("encoder.ini");
    EXPECT_FALSE(ReadConversionSetting(path));  // none stored: off

    ASSERT_TRUE(WriteConversionSetting(path, true));
    EXPECT_EQ(Text(dir.ReadFile("encoder.ini")),
              defaults + "\n[Conversion]\nConvertOtherRecordings=1\n");
    EXPECT_TRUE(ReadConversionSetting(path));
    ASSERT_TRUE(WriteConversionSetting(path, false));
    EXPECT_EQ(Text(dir.ReadFile("encoder.ini")),
              defaults + "\n[Conversion]\nConvertOtherRecordings=0\n");
    EXPECT_FALSE(ReadConversionSetting(path));

    // A file written by hand: any number but 0 turns it on.
    dir.WriteFile("encoder.ini", Bytes("[conversion]\nConvertOtherRecordings=2\n"));
    EXPECT_TRUE(ReadConversionSetting(path));
    EXPECT_FALSE(WriteConversionSetting("", true));
}

TEST_F(RegistryTest, SettingsFileCanBeNamedWhilePlugInsStayInTheFolder) {
    test::TempDir elsewhere;
    elsewhere.WriteFile("mine.ini", Bytes("[Defaulf Settings]\nAuthor=Override\n"));
    dir.WriteFile("encoder.ini", Bytes("[Defaulf Settings]\nAuthor=Beside the program\n"));
    test::InstallTestPlugin(dir, "good");
    DiscoverCodecs(state, dir.path(), elsewhere.Path("mine.ini"));
    EXPECT_EQ(state.SettingsPath, elsewhere.Path("mine.ini"));
    EXPECT_EQ(state.Defaults.Author, "Override");
    EXPECT_EQ(Rows(), std::vector<std::string>{"qv32good.so|Good test codec|5|good"});
}

TEST_F(RegistryTest, UnwritableSettingsFileIsNotReported) {
    state.SettingsPath = dir.Path("no such folder/encoder.ini");
    SaveDefaults(state);
    state.SettingsPath.clear();  // the executable's folder was unknown
    SaveDefaults(state);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path()),
              std::filesystem::directory_iterator());
}

// Plug-in discovery

TEST_F(RegistryTest, KeepsUsablePlugInsInNameOrderAndSkipsTheRest) {
    test::ScopedEnv noTypeCode("QV_TEST_TYPE_CODE", std::nullopt);  // envt reports 0
    for (const char* id : {"good", "one1", "nonm", "nocn", "nofr", "dupb", "dupa", "long", "envt"})
        test::InstallTestPlugin(dir, id);
    test::InstallTestPlugin(dir, "good", "QV32Big1.SO");  // the pattern ignores case
    for (const char* unlike : {"qv32good.so.1", "qv32goo.so", "qv32goodx.so", "xv32good.so"})
        test::InstallTestPlugin(dir, "good", unlike);
    dir.WriteFile("qv32junk.so", Bytes("not a library"));
    std::filesystem::create_directory(dir.Path("qv32fold.so"));

    Discover();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "QV32Big1.SO|Good test codec|5|Big1",
                          "qv32dupa.so|Duplicate A|7|dupa",
                          "qv32dupb.so|Duplicate B|7|dupb",
                          "qv32good.so|Good test codec|5|good",
                          "qv32long.so|" + std::string(255, 'N') + "|8|long",
                          "qv32nofr.so|Without FreeEncoder|6|nofr",
                      }));
    for (const CodecEntry& row : state.Codecs)
        EXPECT_FALSE(test::IsLibraryLoaded(row.Path)) << row.Path;
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RegistryTest, PlugInsKeepTheLow16BitsOfTheirTypeCode) {
    test::InstallTestPlugin(dir, "envt");
    struct Case {
        const char* reported;
        int rows;
        uint16_t stored;
    };
    const Case cases[] = {
        {"0", 0, 0}, {"1", 0, 0},         {"65536", 0, 0}, {"65537", 0, 0},  {"131073", 0, 0},
        {"2", 1, 2}, {"65535", 1, 65535}, {"65543", 1, 7}, {"-1", 1, 65535}, {"-65534", 1, 2},
    };
    for (const Case& c : cases) {
        test::ScopedEnv typeCode("QV_TEST_TYPE_CODE", c.reported);
        AppState fresh{host};
        DiscoverCodecs(fresh, dir.path());
        ASSERT_EQ(fresh.CodecCount(), c.rows) << c.reported;
        if (c.rows) {
            EXPECT_EQ(fresh.Codecs[0].TypeCode, c.stored) << c.reported;
        }
    }
}

TEST_F(RegistryTest, AtMostOneHundredPlugInsAreExamined) {
    for (int i = 0; i <= 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "qv32g%03d.so", i);
        test::InstallTestPlugin(dir, "good", name);
    }
    Discover();
    ASSERT_EQ(state.CodecCount(), 100);
    EXPECT_EQ(CodecIdOfPath(state.Codecs.front().Path), "g000");
    EXPECT_EQ(CodecIdOfPath(state.Codecs.back().Path), "g099");
}

TEST_F(RegistryTest, NothingIsLoadedThroughARelativeFolder) {
    std::filesystem::create_directory(dir.Path("plugins"));
    test::InstallTestPlugin(dir, "good", "plugins/qv32good.so");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DiscoverCodecs(state, "plugins");
    std::filesystem::current_path(previous);
    EXPECT_EQ(state.CodecCount(), 0);
    EXPECT_EQ(state.SettingsPath, "");
}

TEST_F(RegistryTest, UnknownExecutableFolderGivesNoPlugInsButHonoursANamedSettingsFile) {
    DiscoverCodecs(state, "");
    EXPECT_EQ(state.SettingsPath, "");
    dir.WriteFile("mine.ini", Bytes("[Defaulf Settings]\nCompressionType=2\n"));
    DiscoverCodecs(state, "", dir.Path("mine.ini"));
    EXPECT_EQ(state.Defaults.CompressionType, 2);
    EXPECT_EQ(state.CodecCount(), 0);
}

TEST(PluginFileName, MatchesQv32FourCharactersAndSo) {
    for (const char* name : {"qv32gsm6.so", "QV32GSM6.SO", "Qv32a.b-.sO", "qv32    .so"})
        EXPECT_TRUE(IsPluginFileName(name)) << name;
    for (const char* name : {"qv32gsm.so", "qv32gsm66.so", "qv33gsm6.so", "qv32gsm6.sox",
                             "qv32gsm6.dll", "qv32gsm6so", ""})
        EXPECT_FALSE(IsPluginFileName(name)) << name;
    EXPECT_EQ(CodecIdOfPath("/opt/qv/qv32Gsm6.so"), "Gsm6");
}

}  // namespace
}  // namespace qv
