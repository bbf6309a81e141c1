// The master file dialog on real master files, and the busy dialog while
// another process holds the master file.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "batch/master_file.h"
#include "platform/shared_open.h"
#include "resources/resource_ids.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/ui/qt_test_support.h"
#include "ui/busy_dlg.h"
#include "ui/file_dialog.h"
#include "ui/master_file_dlg.h"

namespace qv::ui {

namespace {

QStringList Entries(const QListWidget& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries << list.item(i)->text();
    return entries;
}

// The dialog over the main window of a program whose master file is
// snd/m.mas, with snd/sub below it.
struct DialogFixture {
    DialogFixture() {
        CMasterFileDlg::Memory() = {};
        std::filesystem::create_directories(program.dir.Path("snd/sub"));
        program.state().Batch.MasterMode = true;
        program.state().Batch.MasterFilePath = program.dir.Path("snd/m.mas");
    }
    QString Wave(const std::string& name) { return test::WriteWave(program.dir, name); }
    test::MasterContents Contents() const {
        return test::ReadMasterContents(program.dir.ReadFile("snd/m.mas"));
    }
    CMasterFileDlg& Open() {
        dialog = std::make_unique<CMasterFileDlg>(program.state(), &program.frame());
        dialog->InitDialog();
        return *dialog;
    }
    QListWidget& List() { return *dialog->List(); }
    QString EmptyText() { return dialog->findChild<QLabel*>(QStringLiteral("emptyText"))->text(); }
    QPushButton& Button(const char* name) {
        return *dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Add records with these files chosen and the descriptions answered.
    void Add(const QStringList& files, const QList<bool>& accepted) {
        FileDialog::QueueAnswer(files);
        for (int i = 0; i < accepted.size(); ++i)
            test::AnswerDescription(QStringLiteral("T%1").arg(i), accepted[i]);
        Button("addRecords").click();
    }

    test::RecordedMessages messages;
    test::AppUnderTest program;
    std::unique_ptr<CMasterFileDlg> dialog;
};

// The busy dialog on screen, if any.
CBusyDlg* ShownBusyDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* busy = qobject_cast<CBusyDlg*>(widget); busy && busy->isVisible())
            return busy;
    }
    return nullptr;
}

// Runs action on each of the next busy dialogs once it is on screen; the
// wait's own event processing runs the poll.
void WhenBusyShown(int times, std::function<void(CBusyDlg&)> action) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, times]() mutable {
        if (CBusyDlg* busy = ShownBusyDialog()) {
            if (--times == 0) {
                poll->stop();
                poll->deleteLater();
            }
            action(*busy);
        }
    });
    poll->start(5);
}

QStringList LabelTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

}  // namespace

class MasterFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void EmptyFileThenAddingEnablesDelete();
    void AddInsideTheTreeRefuseOutside();
    void CancelOnTheSecondOfThreeAddsTheFirst();
    void NextFilterFollowsTheLastSelection_data();
    void NextFilterFollowsTheLastSelection();
    void DeletingLastEntries();
    void ResetAfterAFailedBatchListsTheFailedFile();
    void LongPathShownAsDotsAndItsTail();
    void DroppedFilesAreAdded();
    void BusyDialogWhileAnotherProcessHoldsTheMasterFile_data();
    void BusyDialogWhileAnotherProcessHoldsTheMasterFile();
};

void MasterFileDialogTest::EmptyFileThenAddingEnablesDelete() {
    DialogFixture f;
    CMasterFileDlg& dialog = f.Open();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Master file"));
    QCOMPARE(f.EmptyText(), QStringLiteral("master file is empty"));
    QVERIFY(!f.Button("deleteRecord").isEnabled());
    QCOMPARE(f.List().count(), 0);

    f.Add({f.Wave("snd/sub/b.wav"), f.Wave("snd/a.wav")}, {true, true});
    QCOMPARE(FileDialog::AskedTitles().back(), QStringLiteral("Adding files to encoding list"));
    QCOMPARE(Entries(f.List()), (QStringList{"a.wav", "b.wav"}));  // sorted
    QCOMPARE(f.EmptyText(), QString());
    QVERIFY(f.Button("deleteRecord").isEnabled());
    QCOMPARE(f.List().currentRow(), 0);
    const test::MasterContents contents = f.Contents();
    QCOMPARE(contents.records.size(), std::size_t{2});
    QCOMPARE(contents.records[0].path, f.program.dir.Path("snd/sub/b.wav"));
    QCOMPARE(QString::fromStdString(contents.records[0].title), QStringLiteral("T0"));
    QVERIFY(f.messages.shown.empty());
    test::SaveScreenshot(dialog, QStringLiteral("master-file-dialog"));
}

void MasterFileDialogTest::AddInsideTheTreeRefuseOutside() {
    DialogFixture f;
    f.Open();
    f.Add({f.Wave("snd/sub/a.wav"), f.Wave("outside.wav"), f.Wave("snd/c.wav")}, {true});
    QCOMPARE(Entries(f.List()), QStringList{"a.wav"});
    QCOMPARE(f.messages.shown.size(), std::size_t{1});
    QCOMPARE(f.messages.shown[0].text,
             QStringLiteral("Master file must be in the root directory."));
    QCOMPARE(f.messages.shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(f.Contents().records.size(), std::size_t{1});
}

void MasterFileDialogTest::CancelOnTheSecondOfThreeAddsTheFirst() {
    DialogFixture f;
    f.Open();
    f.Add({f.Wave("snd/1.wav"), f.Wave("snd/2.wav"), f.Wave("snd/3.wav")}, {true, false});
    QCOMPARE(Entries(f.List()), QStringList{"1.wav"});
    QCOMPARE(f.Contents().records.size(), std::size_t{1});
    QCOMPARE(f.Contents().records[0].path, f.program.dir.Path("snd/1.wav"));
}

void MasterFileDialogTest::NextFilterFollowsTheLastSelection_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("first");
    QTest::newRow("three .P22") << QStringList{"a.P22", "b.P22", "c.p22"} << "22 kHz PCM (*.P22)";
    QTest::newRow("a .WAV and a .MU") << QStringList{"a.wav", "b.MU"} << "All (*.*)";
    QTest::newRow(".XYZ") << QStringList{"a.xyz"} << "XYZ files (*.XYZ)";
}

void MasterFileDialogTest::NextFilterFollowsTheLastSelection() {
    QFETCH(QStringList, names);
    QFETCH(QString, first);
    DialogFixture f;
    f.Open();
    QStringList files;
    for (const QString& name : names)
        files << f.Wave("snd/" + name.toStdString());
    f.Add(files, QList<bool>(names.size(), true));
    QCOMPARE(FileDialog::AskedFilters().back().front(), QStringLiteral("WAV files (*.WAV)"));
    FileDialog::QueueAnswer(std::nullopt);
    f.Button("addRecords").click();
    const QStringList offered = FileDialog::AskedFilters().back();
    QCOMPARE(offered.front(), first);
    QCOMPARE(offered.count(first), 1);
    QVERIFY(offered.contains(QStringLiteral("WAV files (*.WAV)")));
}

void MasterFileDialogTest::DeletingLastEntries() {
    DialogFixture f;
    f.Open();
    f.Add({f.Wave("snd/a.wav"), f.Wave("snd/b.wav"), f.Wave("snd/c.wav")}, {true, true, true});
    f.List().setCurrentRow(2);
    f.Button("deleteRecord").click();
    QCOMPARE(Entries(f.List()), (QStringList{"a.wav", "b.wav"}));
    QCOMPARE(f.List().currentRow(), 1);  // the new last entry
    QCOMPARE(test::StatusesOf(f.Contents()),
             (std::vector<int32_t>{StatusPending, StatusPending, StatusDone}));
    f.Button("deleteRecord").click();
    f.Button("deleteRecord").click();
    QCOMPARE(f.List().count(), 0);
    QCOMPARE(f.EmptyText(), QStringLiteral("master file is empty"));
    QVERIFY(!f.Button("deleteRecord").isEnabled());
    QVERIFY(!f.program.dir.Exists("snd/m.mas"));  // every record done: compacted away
}

void MasterFileDialogTest::ResetAfterAFailedBatchListsTheFailedFile() {
    DialogFixture f;
    AppState& state = f.program.state();
    f.Wave("snd/good.wav");
    f.program.dir.WriteFile("snd/bad.wav", std::vector<uint8_t>(64, 'x'));
    QCOMPARE(AddMasterRecord(state, f.program.dir.Path("snd/good.wav")).outcome, AddOutcome::Added);
    QCOMPARE(AddMasterRecord(state, f.program.dir.Path("snd/bad.wav")).outcome, AddOutcome::Added);
    f.program.frame().SendCommand(res::CmdEncode);
    QVERIFY(f.program.dir.Exists("snd/good.QV"));
    // Nothing is left to do: the done record is compacted away, the failed one kept.
    QCOMPARE(test::StatusesOf(f.Contents()), (std::vector<int32_t>{StatusFailed}));

    f.Open();
    QCOMPARE(f.List().count(), 0);
    QCOMPARE(f.EmptyText(), QStringLiteral("master file is empty"));
    f.Button("reset").click();
    QCOMPARE(Entries(f.List()), QStringList{"bad.wav"});
    QCOMPARE(f.EmptyText(), QString());
    QVERIFY(f.Button("deleteRecord").isEnabled());
    QCOMPARE(f.List().currentRow(), 0);
}

void MasterFileDialogTest::LongPathShownAsDotsAndItsTail() {
    DialogFixture f;
    const std::string path = "/" + std::string(150, 'D') + "/Jobs/Weekly News.mas";
    f.program.state().Batch.MasterFilePath = path;
    CMasterFileDlg& dialog = f.Open();
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("pathText"));
    const QString shown = label->text();
    QCOMPARE(shown.size(), qsizetype(path.size()));
    const qsizetype dots = shown.indexOf(QRegularExpression(QStringLiteral("[^.]")));
    QVERIFY(dots > 0);
    const QString tail = shown.mid(dots);
    QVERIFY(tail.size() >= 8);
    QVERIFY(QString::fromStdString(path).endsWith(tail));
    QCOMPARE(label->font().weight(), QFont::Normal);
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(tail) < label->width());
    // The box ends with the tail's letters, not with dots: ink above the baseline.
    const QImage image = label->grab().toImage();
    const QFontMetrics metrics(label->font());
    const int edge = metrics.horizontalAdvance(QStringLiteral("mas"));
    const int baseline = (label->height() - metrics.height()) / 2 + metrics.ascent();
    QVERIFY(test::DarkPixels(image, QRect(image.width() - edge, 0, edge, baseline - 2)) > 0);
    test::SaveScreenshot(dialog, QStringLiteral("master-file-dialog-long-path"));

    f.program.state().Batch.MasterFilePath = "/short/m.mas";
    f.Open();
    QCOMPARE(f.dialog->findChild<QLabel*>(QStringLiteral("pathText"))->text(),
             QStringLiteral("/short/m.mas"));
}

void MasterFileDialogTest::DroppedFilesAreAdded() {
    DialogFixture f;
    CMasterFileDlg& dialog = f.Open();
    test::AnswerDescription(QStringLiteral("First"));
    test::AnswerDescription(QStringLiteral("Second"));
    const std::size_t dialogsAsked = FileDialog::AskedTitles().size();
    QVERIFY(test::DropFiles(dialog, {f.Wave("snd/x.wav"), f.Wave("snd/sub/y.au")}));
    QCOMPARE(FileDialog::AskedTitles().size(), dialogsAsked);  // no file dialog
    QCOMPARE(Entries(f.List()), (QStringList{"x.wav", "y.au"}));
    QCOMPARE(QString::fromStdString(f.Contents().records[1].title), QStringLiteral("Second"));
}

void MasterFileDialogTest::BusyDialogWhileAnotherProcessHoldsTheMasterFile_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("released") << false;
    QTest::newRow("cancelled") << true;
}

void MasterFileDialogTest::BusyDialogWhileAnotherProcessHoldsTheMasterFile() {
    QFETCH(bool, cancel);
    DialogFixture f;
    if (cancel) {
        // The dialog is up before the master file is held; RESET then meets it.
        f.Open();
        f.dialog->setWindowModality(Qt::ApplicationModal);
        f.dialog->show();
    }
    const QString wave = f.Wave("snd/held.wav");
    const std::string report = wave.toStdString() + "\nT\nA\nC\n";
    f.program.dir.WriteFile("list.rpt", std::vector<uint8_t>(report.begin(), report.end()));
    // While the test holds the source, qv's import holds the master file and waits.
    SharedOpen source =
        TryOpenShared(wave.toStdString(), FileAccess::ReadWrite, FileSharing::DenyAll);
    QCOMPARE(source.status, OpenStatus::Opened);
    test::ToolProcess import(
        test::BuiltTool("qv"),
        {"master", "import", f.program.dir.Path("snd/m.mas"), f.program.dir.Path("list.rpt")});
    QVERIFY(import.WaitForError("qv: held.wav: is busy now; waiting"));

    QStringList texts;
    QWidget* owner = nullptr;
    QPoint offset;
    const auto look = [&](CBusyDlg& busy) {
        texts = LabelTexts(busy);
        owner = busy.parentWidget();
        offset = busy.frameGeometry().center() - owner->frameGeometry().center();
        test::SaveScreenshot(busy, QStringLiteral("busy-dialog"));
    };
    if (!cancel) {
        WhenBusyShown(1, [&](CBusyDlg& busy) {
            look(busy);
            source.file.reset();  // the import goes on and lets the master file go
        });
        f.Open();
        QCOMPARE(owner, &f.program.frame());
        QCOMPARE(Entries(f.List()), QStringList{"held.wav"});
    } else {
        // The reset and the refill after it each wait and are cancelled.
        WhenBusyShown(2, [&](CBusyDlg& busy) {
            look(busy);
            busy.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        f.Button("reset").click();
        QCOMPARE(owner, f.dialog.get());
        QCOMPARE(f.List().count(), 0);  // as for a missing file
        QCOMPARE(f.EmptyText(), QStringLiteral("master file is empty"));
        QVERIFY(f.messages.shown.empty());
        QVERIFY(f.dialog->isVisible());
        source.file.reset();
    }
    QVERIFY(!ShownBusyDialog());
    QVERIFY(!f.program.app.Host().BusyDialog());
    QCOMPARE(texts, (QStringList{"File", "m.mas", "is busy now.",
                                 "Please wait or press Cancel to quit."}));
    QVERIFY2(offset.manhattanLength() <= 4, "centred over its owner");
    QCOMPARE(import.Wait().exitStatus, 0);
}

}  // namespace qv::ui

QTEST_MAIN(qv::ui::MasterFileDialogTest)
#include "master_file_dialog_test.moc"
