// The desktop entry and the file types: valid for the desktop's own tools, and
// the types a file manager finds for clips, master files, reports and raw audio,
// looked up the way desktop programs do (the shared MIME database through Qt).
#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/master_layout.h"
#include "encode/clip_header.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

const std::string DesktopEntry = std::string(QV_SOURCE_DIR) + "/resources/quorvane-encoder.desktop";
const std::string MimePackage = std::string(QV_SOURCE_DIR) + "/resources/quorvane-encoder.xml";

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys() {
    std::map<std::string, std::string> keys;
    std::ifstream in(DesktopEntry);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ';');) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
    const auto run = test::RunTool("/usr/bin/desktop-file-validate", {DesktopEntry});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out + run.err, "");
}

// The window program takes one file on its command line (a master file, or an
// input file whose second argument would be a description file): one per start,
// with the window kept open afterwards to show what happened. Clips are offered
// too (the program plays them).
TEST(DesktopEntry, StartsTheWindowProgramWithOneFileForClipsMasterFilesAndAudio) {
    const auto keys = DesktopKeys();
    EXPECT_EQ(keys.at("Exec"), "quorvane-encoder --keep-open %f");
    EXPECT_EQ(keys.at("Icon"), "quorvane-encoder");
    const std::vector<std::string> types = Split(keys.at("MimeType"));
    for (const char* type : {"application/x-quorvane-clip", "application/x-quorvane-master",
                             "audio/x-wav", "audio/basic", "audio/x-quorvane-raw"}) {
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    }
}

TEST(MimePackage, IsWellFormedXml) {
    const auto run = test::RunTool("/usr/bin/xmllint", {"--noout", MimePackage});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
}

// A shared MIME database of the package's types alone (before the system's),
// built by update-mime-database and read through Qt.
class FileTypes : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(data.Path("share/mime/packages"));
        fs::copy_file(MimePackage, data.Path("share/mime/packages/quorvane-encoder.xml"));
        const auto run = test::RunTool("/usr/bin/update-mime-database", {data.Path("share/mime")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(fs::exists(data.Path("share/mime/mime.cache")));
    }

    std::string TypeOf(const std::string& name, const std::vector<uint8_t>& bytes) const {
        files.WriteFile(name, bytes);
        return QMimeDatabase()
            .mimeTypeForFile(QString::fromStdString(files.Path(name)))
            .name()
            .toStdString();
    }

    test::TempDir data;
    test::TempDir files;
    test::ScopedEnv dataDirs{"XDG_DATA_DIRS", data.Path("share") + ":/usr/share"};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path("home")};
};

std::vector<uint8_t> ClipBytes() {
    ClipHeader header;
    header.CompressionType = 1;
    header.Title = "A clip";
    std::vector<uint8_t> bytes(ClipHeaderSize(header) + 40, 0x5A);
    WriteClipHeader(header, bytes);
    return bytes;
}

std::vector<uint8_t> MasterBytes() {
    std::vector<uint8_t> bytes(MasterHeaderSize, 0);
    std::copy(MasterSignature.begin(), MasterSignature.end(),
              bytes.begin() + master_field::Signature);
    return bytes;
}

// All in one database session: Qt reads the database once per process.
TEST_F(FileTypes, AreFoundByNameAndByContent) {
    EXPECT_EQ(TypeOf("speech.QV", ClipBytes()), "application/x-quorvane-clip");
    EXPECT_EQ(TypeOf("speech.qv", Bytes("not a clip header")), "application/x-quorvane-clip");
    EXPECT_EQ(TypeOf("clip-without-extension", ClipBytes()), "application/x-quorvane-clip");
    EXPECT_EQ(TypeOf("JOB.MAS", MasterBytes()), "application/x-quorvane-master");
    EXPECT_EQ(TypeOf("master-without-extension", MasterBytes()), "application/x-quorvane-master");
    EXPECT_EQ(TypeOf("entries.rpt", Bytes("/data/a.wav\nTitle\nAuthor\nCopyright\n")),
              "application/x-quorvane-report");
    EXPECT_EQ(TypeOf("speech.p22", std::vector<uint8_t>(64, 0x80)), "audio/x-quorvane-raw");
    EXPECT_EQ(TypeOf("speech.M11", std::vector<uint8_t>(64, 0x80)), "audio/x-quorvane-raw");
    const QMimeDatabase database;
    EXPECT_TRUE(database.mimeTypeForName(QStringLiteral("application/x-quorvane-report"))
                    .inherits(QStringLiteral("text/plain")));
    for (const std::string& type : Split(DesktopKeys().at("MimeType"))) {
        EXPECT_TRUE(database.mimeTypeForName(QString::fromStdString(type)).isValid()) << type;
    }
}

}  // namespace
}  // namespace qv
