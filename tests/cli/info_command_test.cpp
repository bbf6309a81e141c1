/*
 * Checks the info command, which prints the header fields of clips together with facts worked out
 * from them, as text or as JSON. A fixture writes two good clips and one file that is no clip, and
 * each test runs the built tool on them and compares its output and exit status. The expected
 * numbers follow from the header: duration is data bytes * 60 / bytes per minute, and the frame
 * count is data bytes divided by the codec's frame size. Several tests derive further files from
 * the fixture's clips, so changing its values shifts the numbers they expect.
 */
#include <gtest/gtest.h>

#include <vector>

#include "encode/clip_header.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Each test gets its own directory with fresh clips, so a test may add or rewrite files without
// affecting another.
class InfoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ClipHeader builtin;
        builtin.CompressionType = 1;
        builtin.HeaderConstant = 20;
        builtin.BytesPerMinute = 60000;
        builtin.DataLength = 40;
        // The quotes in the title are there for the JSON test, which needs characters that have to
        // be escaped.
        builtin.Title = "Morning \"news\"";
        builtin.Author = "A. Speaker";
        builtin.CopyByte = 1;
        dir.WriteFile("news.QV", test::ClipFile(builtin));

        // Starts as a copy, so the header constant, the bytes per minute and the copy byte carry
        // over and reappear in the expected output for gsm.QV.
        ClipHeader plugin = builtin;
        plugin.CompressionType = 2;
        plugin.Title = "gsm";
        plugin.Author = "";
        plugin.CodecId = "gsm6";
        plugin.DataLength = 33;
        dir.WriteFile("gsm.QV", test::ClipFile(plugin));
        // Eleven bytes of plain text, which must be recognised as no clip.
        dir.WriteFile("notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    }

    test::TempDir dir;
    const std::string qv = test::BuiltTool("qv");
};

// The whole output is compared, so the order of the fields, the empty ones and the blank line
// between two blocks are all fixed. Header lengths are 28 plus the texts: 14 for the title and 10
// for the author give 52, and 3 for the title and 4 for the codec id give 35. Durations are 40 *
// 60 / 60000 = 0.04 s and 33 * 60 / 60000 = 0.033, shown as 0.03.
TEST_F(InfoCommand, PrintsOneBlockPerClip) {
    const auto run = test::RunTool(qv, {"info", dir.Path("news.QV"), dir.Path("gsm.QV")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "file: " + dir.Path("news.QV") +
                           "\nversion: 3\nheader-length: 52\ncompression-type: 1\n"
                           "header-constant: 20\nbytes-per-minute: 60000\ndata-length: 40\n"
                           "title: Morning \"news\"\nauthor: A. Speaker\ncopyright: \n"
                           "spare-text: \ncopy-byte: 1\ncodec-id: \nduration-seconds: 0.04\n"
                           "codec: Regular Quorvane Compression\nframe-bytes: 20\nframes: 2\n\n"
                           "file: " +
                           dir.Path("gsm.QV") +
                           "\nversion: 3\nheader-length: 35\ncompression-type: 2\n"
                           "header-constant: 20\nbytes-per-minute: 60000\ndata-length: 33\n"
                           "title: gsm\nauthor: \ncopyright: \nspare-text: \ncopy-byte: 1\n"
                           "codec-id: gsm6\nduration-seconds: 0.03\n"
                           "codec: GSM 06.10 Full Rate (13 kbit/s)\nframe-bytes: 33\nframes: 1\n");
}

// The keys are those of the text form in the same order. Numbers stay bare, empty texts are empty
// strings and not null, and the quotes in the title are escaped.
TEST_F(InfoCommand, JsonGivesOneObjectPerLine) {
    const auto run = test::RunTool(qv, {"info", "--json", dir.Path("news.QV")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "{\"file\": \"" + dir.Path("news.QV") +
                           "\", \"version\": 3, \"header-length\": 52, \"compression-type\": 1, "
                           "\"header-constant\": 20, \"bytes-per-minute\": 60000, "
                           "\"data-length\": 40, \"title\": \"Morning \\\"news\\\"\", "
                           "\"author\": \"A. Speaker\", \"copyright\": \"\", \"spare-text\": \"\", "
                           "\"copy-byte\": 1, \"codec-id\": \"\", \"duration-seconds\": 0.04, "
                           "\"codec\": \"Regular Quorvane Compression\", \"frame-bytes\": 20, "
                           "\"frames\": 2}\n");
}

// An unknown codec is not an error: the header can still be read, so the status is 0 and only the
// facts that need the codec are missing. The text form says unknown where JSON has null.
TEST_F(InfoCommand, ClipsOfCodecsNotInstalledHaveNoCodecFacts) {
    ClipHeader orphan;
    orphan.CompressionType = 7;
    orphan.CodecId = "zzzz";
    orphan.DataLength = 10;  // and no bytes per minute: no duration either
    dir.WriteFile("orphan.QV", test::ClipFile(orphan));
    const auto plain = test::RunTool(qv, {"info", dir.Path("orphan.QV")});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_NE(
        plain.out.find(
            "duration-seconds: unknown\ncodec: unknown\nframe-bytes: unknown\nframes: unknown\n"),
        std::string::npos)
        << plain.out;
    const auto json = test::RunTool(qv, {"info", "--json", dir.Path("orphan.QV")});
    EXPECT_NE(json.out.find("\"duration-seconds\": null, \"codec\": null, \"frame-bytes\": null, "
                            "\"frames\": null}"),
              std::string::npos)
        << json.out;
}

// A clip cut short (a copy that stopped) tells the frames that are there and
// their length, with a warning naming the bytes its header gives.
TEST_F(InfoCommand, ACutClipGivesTheFramesPresentAndAWarning) {
    // The cases keep the 52 header bytes and vary what follows. With 30 data bytes one frame of 20
    // is whole and the other 10 are not counted, so the duration is 20 * 60 / 60000 = 0.02 s. With
    // none left the clip still has a readable header and gives zero frames.
    const std::vector<uint8_t> whole = dir.ReadFile("news.QV");  // 52 + 2 frames of 20
    const struct {
        std::size_t dataBytes;
        const char* fields;
        std::string warning;
    } cases[] = {
        {40,
         "duration-seconds: 0.04\ncodec: Regular Quorvane Compression\nframe-bytes: 20\n"
         "frames: 2\n",
         ""},
        {30,
         "duration-seconds: 0.02\ncodec: Regular Quorvane Compression\nframe-bytes: 20\n"
         "frames: 1\n",
         ": warning: the data part has 30 of the 40 bytes its header gives (0.02 of 0.04 s)\n"},
        {0,
         "duration-seconds: 0.00\ncodec: Regular Quorvane Compression\nframe-bytes: 20\n"
         "frames: 0\n",
         ": warning: the data part has 0 of the 40 bytes its header gives (0.00 of 0.04 s)\n"},
    };
    for (const auto& c : cases) {
        dir.WriteFile("cut.QV",
                      std::vector<uint8_t>(whole.begin(),
                                           whole.begin() + 52 + static_cast<long>(c.dataBytes)));
        const auto run = test::RunTool(qv, {"info", dir.Path("cut.QV")});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.out.find(c.fields), std::string::npos) << c.dataBytes << "\n" << run.out;
        // Equality also proves the opposite case: the uncut clip must print nothing at all on
        // standard error.
        EXPECT_EQ(run.err, c.warning.empty() ? "" : "qv: " + dir.Path("cut.QV") + c.warning);
        EXPECT_NE(run.out.find("data-length: 40\n"), std::string::npos);  // as the header says
    }
}

// JSON holds text: a name that is not UTF-8 is shown with replacement
// characters and kept whole as its bytes in hexadecimal.
TEST_F(InfoCommand, JsonKeepsANameThatIsNotUtf8AsItsBytes) {
    // The bytes ff and fe cannot occur in UTF-8, so each is replaced on its own and two
    // replacement characters are expected.
    const std::string name = "n\xff\xfe.QV";
    dir.WriteFile(name, dir.ReadFile("news.QV"));
    const auto run = test::RunTool(qv, {"info", "--json", dir.Path(name), dir.Path("news.QV")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::string hex;
    // The hexadecimal form covers the whole path as given, not just the file name. Reading the
    // characters as unsigned keeps the shift from giving a negative index: ff becomes 15 and 15,
    // written "ff".
    for (const unsigned char c : dir.Path(name)) {
        const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(
        run.out.rfind("{\"file\": \"" + dir.Path("n") + "\\ufffd\\ufffd.QV\", \"file-hex\": \"" +
                          hex + "\", \"version\": 3,",
                      0),
        0u)
        << run.out;
    // A UTF-8 name has no bytes beside it.
    EXPECT_EQ(run.out.find("file-hex", run.out.find('\n')), std::string::npos) << run.out;
}

// The good clip comes last on purpose: its output shows that the two refusals before it did not
// end the run, though they still make the status 1.
TEST_F(InfoCommand, NonClipsAreNamedAndFailTheRun) {
    const auto run = test::RunTool(
        qv, {"info", dir.Path("notes.txt"), dir.Path("missing.QV"), dir.Path("news.QV")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(dir.Path("notes.txt") +
                           ": is not a clip: its header is of an unknown format\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find(dir.Path("missing.QV") + ": cannot be opened: No such file or directory\n"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("title: Morning"), std::string::npos);  // the good clip still printed
}

// Status 2 is kept apart from 1, so a caller can tell a wrong command line from a file that
// failed. Asking for help is no error.
TEST_F(InfoCommand, UsageErrorsExitWithTwo) {
    EXPECT_EQ(test::RunTool(qv, {"info"}).exitStatus, 2);
    EXPECT_EQ(test::RunTool(qv, {"nosuchcommand"}).exitStatus, 2);
    EXPECT_EQ(test::RunTool(qv, {"--help"}).exitStatus, 0);
}

}  // namespace
}  // namespace qv
