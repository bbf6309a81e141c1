#include "encode/change_description.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "encode/clip_header.h"
#include "platform/memory_stream.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Data(std::size_t size) {
    std::vector<uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    return data;
}

std::vector<uint8_t> Clip(ClipHeader header, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes(ClipHeaderSize(header));
    WriteClipHeader(header, bytes);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

ClipHeader Header(const std::string& title, uint16_t type = 1, const std::string& codecId = "") {
    ClipHeader header;
    header.CompressionType = type;
    header.HeaderConstant = 20;
    header.BytesPerMinute = 60000;
    header.DataLength = 1000;
    header.Title = title;
    header.Author = "author";
    header.SpareText = "spare";
    header.CodecId = codecId;
    return header;
}

class ChangeDescriptionTest : public ::testing::Test {
protected:
    ClipHeader Read(const std::string& name, std::vector<uint8_t>* data = nullptr) {
        const auto bytes = dir.ReadFile(name);
        MemoryStream stream(bytes);
        ClipHeader header;
        EXPECT_EQ(ReadClipHeader(stream, header), ClipReadResult::Ok);
        if (data)
            data->assign(bytes.begin() + header.HeaderLength, bytes.end());
        return header;
    }

    void Run(const std::vector<std::string>& names) {
        state.Lists.DescribeList.clear();
        for (const auto& name : names)
            state.Lists.DescribeList.push_back(dir.Path(name));
        state.Lists.FileListReady = true;
        RunChangeDescriptionCommand(state);
    }

    ClipDescription Accept(const std::string& title, uint8_t copyByte = 0) {
        ClipDescription description;
        description.Title = title;
        description.Author = "author";
        description.CopyByte = copyByte;
        description.CompressionType = 1;
        return description;
    }

    bool NoTempFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".tm")
                return false;
        }
        return true;
    }

    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
};

TEST_F(ChangeDescriptionTest, LongerTitleMovesTheDataUnchanged) {
    const auto data = Data(1000);
    dir.WriteFile("talk.qv", Clip(Header("abc"), data));
    host.descriptions = {Accept("abcdef", 1)};
    Run({"talk.qv"});
    std::vector<uint8_t> after;
    const ClipHeader header = Read("talk.qv", &after);
    EXPECT_EQ(header.Title, "abcdef");
    EXPECT_EQ(header.Author, "author");
    EXPECT_EQ(header.CopyByte, 1);
    EXPECT_EQ(header.SpareText, "spare");
    EXPECT_EQ(header.DataLength, 1000u);
    EXPECT_EQ(after, data);
    EXPECT_EQ(dir.ReadFile("talk.qv").size(), Clip(Header("abc"), data).size() + 3);
    EXPECT_TRUE(NoTempFiles());
    EXPECT_EQ(state.CurrentClipSeconds, 1);  // 1000 bytes at 1000 bytes a second
}

TEST_F(ChangeDescriptionTest, DialogStartsFromTheClipAndRestoresTheDefaults) {
    dir.WriteFile("gsm.QV", Clip(Header("old", 2, "gsm6"), Data(33)));
    state.Defaults.Title = "default title";
    state.Codecs.push_back({"/x/qv32gsm6.so", "GSM", 2});
    host.descriptions = {Accept("renamed")};
    Run({"gsm.QV"});
    ASSERT_EQ(host.dialogDefaults.size(), 1u);
    EXPECT_EQ(host.dialogDefaults[0].Title, "old");
    EXPECT_EQ(host.dialogDefaults[0].Author, "author");
    EXPECT_EQ(host.dialogCodecCounts[0], 0);  // no compression type choice
    const ClipHeader header = Read("gsm.QV");
    EXPECT_EQ(header.Title, "renamed");
    EXPECT_EQ(header.CompressionType, 2);
    EXPECT_EQ(header.CodecId, "gsm6");
    EXPECT_EQ(state.Defaults.Title, "default title");
    EXPECT_EQ(state.CodecCount(), 1);
}

TEST_F(ChangeDescriptionTest, OlderClipBecomesVersion3) {
    const std::vector<uint8_t> old = {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x02, 0x00, 0x07, 0x00,
                                      0x00, 0x00, 0x14, 0x00, 0x00, 0xEA, 0x60, 0x00, 0x00,
                                      0x00, 0x05, 1,    2,    3,    4,    5};
    dir.WriteFile("OLD.QV", old);
    host.descriptions = {Accept("now titled")};
    Run({"OLD.QV"});
    std::vector<uint8_t> data;
    const ClipHeader header = Read("OLD.QV", &data);
    EXPECT_EQ(header.Version, 3);
    EXPECT_EQ(header.CompressionType, 7);
    EXPECT_EQ(header.BytesPerMinute, 60000u);
    EXPECT_EQ(header.DataLength, 5u);
    EXPECT_EQ(header.Title, "now titled");
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(ChangeDescriptionTest, ListSkipsOtherNamesAndGoesOnAfterACancel) {
    for (const char* name : {"a.QV", "b.qv", "c.Qv"}) {
        dir.WriteFile(name, Clip(Header(name), Data(10)));
    }
    dir.WriteFile("TALK.WAV", {1, 2, 3});
    host.descriptions = {Accept("A"), std::nullopt, Accept("C")};
    const auto before = dir.ReadFile("b.qv");
    Run({"a.QV", "TALK.WAV", "b.qv", "c.Qv"});
    EXPECT_EQ(Read("a.QV").Title, "A");
    EXPECT_EQ(dir.ReadFile("b.qv"), before);
    EXPECT_EQ(Read("c.Qv").Title, "C");
    EXPECT_EQ(host.descriptionsAsked, 3u);
    EXPECT_EQ(dir.ReadFile("TALK.WAV"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(state.Busy);
}

TEST_F(ChangeDescriptionTest, ProgressOnlyAboveThreeWorkBuffers) {
    struct Case {
        std::size_t dataSize;
        bool progress;
    };
    for (const Case c : {Case{181500, false}, Case{181501, true}}) {
        host.calls.clear();
        host.descriptionsAsked = 0;
        host.descriptions = {Accept("t")};
        const auto data = Data(c.dataSize);
        dir.WriteFile("big.qv", Clip(Header("t0"), data));
        Run({"big.qv"});
        const bool shown =
            std::find(host.calls.begin(), host.calls.end(), "progress big.qv") != host.calls.end();
        EXPECT_EQ(shown, c.progress) << c.dataSize;
        if (c.progress) {
            EXPECT_EQ(host.calls.back(), "progress close");
        }
        std::vector<uint8_t> after;
        Read("big.qv", &after);
        EXPECT_EQ(after, data);
    }
}

TEST_F(ChangeDescriptionTest, BadClipsGiveTheirMessageAndStayAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto huge = Clip(Header("x"), Data(4));
    huge[6] = 0x80;  // a header rest over 30250 bytes
    auto truncated = Clip(Header("abc"), {});
    truncated.resize(truncated.size() - 4);
    const Case cases[] = {
        {"notclip.qv", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "This file has unknown format"},
        {"huge.qv", huge, "This file has unknown format"},
        {"cut.qv", truncated, "This file has unknown format"},
        {"empty.qv", {}, "This file has unknown format"},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        dir.WriteFile(c.name, c.bytes);
        Run({c.name});
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{std::string("message Error: ") + c.message}))
            << c.name;
        EXPECT_EQ(dir.ReadFile(c.name), c.bytes) << c.name;
    }
    host.calls.clear();
    Run({"missing.qv"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"message Error: Can not open file"}));
    EXPECT_TRUE(NoTempFiles());
}

TEST_F(ChangeDescriptionTest, FailedRewriteLeavesTheClipIntact) {
    const auto clip = Clip(Header("abc"), Data(5000));
    dir.WriteFile("keep.qv", clip);
    host.descriptions = {Accept("changed"), Accept("changed")};

    // The temporary file cannot be written in full: the file size limit cuts it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Run({"keep.qv"});
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(dir.ReadFile("keep.qv"), clip);
    EXPECT_EQ(host.calls.back(),
              "message Error: Could not rewrite file " + dir.Path("keep.qv") + ".");
    EXPECT_TRUE(NoTempFiles());

    // The temporary file's name is taken by a folder, so it cannot be created.
    std::filesystem::create_directory(dir.Path("keep.tm"));
    Run({"keep.qv"});
    EXPECT_EQ(dir.ReadFile("keep.qv"), clip);
    EXPECT_EQ(host.calls.back(), "message Error: Can not open file");
}

TEST_F(ChangeDescriptionTest, LinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    const auto clip = Clip(Header("abc"), Data(3000));
    dir.WriteFile("talk.qv", clip);
    const test::PlantedLink link(dir, "talk.tm");
    host.descriptions = {Accept("changed")};
    Run({"talk.qv"});
    EXPECT_TRUE(link.Untouched());
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Path("talk.qv")));
    EXPECT_EQ(dir.ReadFile("talk.qv"), clip);
    EXPECT_EQ(host.calls.back(), "message Error: Can not open file");
}

TEST_F(ChangeDescriptionTest, TemporaryFileLeftByARunThatDiedIsReplaced) {
    dir.WriteFile("talk.qv", Clip(Header("abc"), Data(3000)));
    dir.WriteFile("talk.tm", std::vector<uint8_t>(7000, 0xEE));
    host.descriptions = {Accept("changed")};
    Run({"talk.qv"});
    EXPECT_EQ(Read("talk.qv").Title, "changed");
    EXPECT_TRUE(NoTempFiles());
}

TEST_F(ChangeDescriptionTest, EachClipSaysWhatBecameOfIt) {
    const auto clip = Clip(Header("abc"), Data(100));
    for (const char* name : {"a.qv", "b.qv", "c.qv"})
        dir.WriteFile(name, clip);
    dir.WriteFile("bad.qv", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    std::filesystem::create_directory(dir.Path("c.tm"));
    host.descriptions = {Accept("changed"), std::nullopt, Accept("changed")};
    struct Case {
        const char* name;
        DescriptionChange change;
    };
    const Case cases[] = {
        {"a.qv", DescriptionChange::Changed},
        {"b.qv", DescriptionChange::Cancelled},
        {"c.qv", DescriptionChange::TempNotCreated},
        {"bad.qv", DescriptionChange::UnknownFormat},
        {"missing.qv", DescriptionChange::ClipNotOpened},
        {"talk.wav", DescriptionChange::NotAClipName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeClipDescription(state, dir.Path(c.name)), c.change) << c.name;
    EXPECT_EQ(Read("a.qv").Title, "changed");
    EXPECT_EQ(dir.ReadFile("b.qv"), clip);
    EXPECT_EQ(dir.ReadFile("c.qv"), clip);
}

TEST_F(ChangeDescriptionTest, TempPathReplacesTheLastTwoCharacters) {
    EXPECT_EQ(DescriptionTempPath("/clips/talk.qv"), "/clips/talk.tm");
    EXPECT_EQ(DescriptionTempPath("/clips/TALK.QV"), "/clips/TALK.tm");
    EXPECT_TRUE(IsClipName("/a/b.Qv"));
    EXPECT_FALSE(IsClipName("/a/b.qvx"));
    EXPECT_FALSE(IsClipName("qv"));
}

}  // namespace
}  // namespace qv
