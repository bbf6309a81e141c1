// The description dialog in per-file and defaults modes: its fields, caption,
// compression type list and what OK and Cancel leave behind.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "tests/support/scripted_host.h"
#include "tests/ui/qt_test_support.h"
#include "ui/description_dlg.h"

namespace qv::ui {

namespace {

// What the dialog showed when it opened.
struct Seen {
    QString caption, title, author, copyright;
    bool checkBoxShown = true, checkBoxEnabled = true, typeRowShown = false;
    QStringList types;
    int selected = -2;
};

// Queues an answer that records what the dialog shows, then chooses a list
// position (if any), sets the title and presses OK or Cancel.
void Answer(Seen& seen, bool accept, int choose = -1, const QString& title = QString()) {
    CDescriptionDlg::QueueAnswer([&seen, accept, choose, title](CDescriptionDlg& dialog) {
        const auto edit = [&](const char* name) {
            return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        auto* list = dialog.findChild<QComboBox*>(QStringLiteral("compressionType"));
        auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("allowSaving"));
        seen.caption = dialog.findChild<QLabel*>(QStringLiteral("captionText"))->text();
        seen.title = edit("title")->text();
        seen.author = edit("author")->text();
        seen.copyright = edit("copyright")->text();
        seen.checkBoxShown = check->isVisible();
        seen.checkBoxEnabled = check->isEnabled();
        seen.typeRowShown =
            list->isVisible() &&
            dialog.findChild<QLabel*>(QStringLiteral("compressionTypeLabel"))->isVisible();
        for (int i = 0; i < list->count(); ++i)
            seen.types << list->itemText(i);
        seen.selected = list->currentIndex();
        if (choose >= 0)
            list->setCurrentIndex(choose);
        if (!title.isNull())
            edit("title")->setText(title);
        dialog.findChild<QPushButton*>(accept ? QStringLiteral("ok") : QStringLiteral("cancel"))
            ->click();
    });
}

bool SameDescription(const ClipDescription& a, const ClipDescription& b) {
    return a.Title == b.Title && a.Author == b.Author && a.Copyright == b.Copyright &&
           a.CopyByte == b.CopyByte && a.CompressionType == b.CompressionType;
}

}  // namespace

class DescriptionDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void WithoutPluginsTypeRowHiddenAndTypeBuiltin();
    void PluginListSelectsDefaultTypeAndChoiceSetsType();
    void CaptionNamesFileOrDefaults_data();
    void CaptionNamesFileOrDefaults();
    void DefaultsModeSetsDefaultsPerFileModeDoesNot();
    void CancelLeavesEverythingAsItWas_data();
    void CancelLeavesEverythingAsItWas();
    void LabelsLeadToTheirFieldsByMnemonics();

private:
    test::ScriptedHost host_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<QWidget> owner_;
};

void DescriptionDialogTest::init() {
    state_ = std::make_unique<AppState>(host_);
    state_->Defaults = {"Default title", "Default author", "(c) Default", 1, 1};
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(50, 60, 700, 500);
    owner_->show();
}

void DescriptionDialogTest::WithoutPluginsTypeRowHiddenAndTypeBuiltin() {
    state_->Entered.CompressionType = 9;
    Seen seen;
    Answer(seen, true);
    QCOMPARE(EditDescription(*state_, "/sounds/talk.wav", owner_.get()), 1);
    QVERIFY(!seen.typeRowShown);
    QVERIFY(!seen.checkBoxShown);
    QVERIFY(!seen.checkBoxEnabled);
    QCOMPARE(seen.title, QStringLiteral("Default title"));
    QCOMPARE(seen.author, QStringLiteral("Default author"));
    QCOMPARE(seen.copyright, QStringLiteral("(c) Default"));
    QCOMPARE(state_->Entered.CompressionType, 1);
    QCOMPARE(state_->Entered.CopyByte, uint8_t{1});  // the default's, never changed here
    QCOMPARE(QString::fromStdString(state_->Entered.Title), QStringLiteral("Default title"));
}

void DescriptionDialogTest::PluginListSelectsDefaultTypeAndChoiceSetsType() {
    const std::string longName(60, 'n');
    state_->Codecs = {{"/opt/qv32five.so", "Five", 5}, {"/opt/qv32long.so", longName, 7}};
    state_->Defaults.CompressionType = 7;
    Seen seen;
    CDescriptionDlg::QueueAnswer([](CDescriptionDlg& dialog) {
        test::SaveScreenshot(dialog, QStringLiteral("description-dialog"));
        dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    QCOMPARE(EditDescription(*state_, "/sounds/talk.wav", owner_.get()), 1);
    QCOMPARE(state_->Entered.CompressionType, 7);  // the selection as it opened

    Answer(seen, true, 1);
    QCOMPARE(EditDescription(*state_, "/sounds/talk.wav", owner_.get()), 1);
    QVERIFY(seen.typeRowShown);
    const QStringList expected{QStringLiteral("Regular Quorvane Compression"),
                               QStringLiteral("Five"), QString(40, 'n')};
    QCOMPARE(seen.types, expected);
    QCOMPARE(seen.selected, 2);
    QCOMPARE(state_->Entered.CompressionType, 5);
    QCOMPARE(state_->Defaults.CompressionType, 7);  // per-file mode leaves the defaults

    Answer(seen, true, 0);
    QCOMPARE(EditDescription(*state_, "", owner_.get()), 1);
    QCOMPARE(state_->Entered.CompressionType, 1);
    QCOMPARE(state_->Defaults.CompressionType, 1);
}

void DescriptionDialogTest::CaptionNamesFileOrDefaults_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("per file") << "/SOUND/TALK.WAV"
                              << "Description of TALK.WAV file";
    QTest::newRow("name only") << "talk.wav"
                               << "Description of talk.wav file";
    QTest::newRow("defaults") << ""
                              << "Default description for encoding of all files";
}

void DescriptionDialogTest::CaptionNamesFileOrDefaults() {
    QFETCH(QString, path);
    QFETCH(QString, caption);
    Seen seen;
    Answer(seen, false);
    EditDescription(*state_, path.toStdString(), owner_.get());
    QCOMPARE(seen.caption, caption);
}

void DescriptionDialogTest::DefaultsModeSetsDefaultsPerFileModeDoesNot() {
    Seen seen;
    Answer(seen, true, -1, QStringLiteral("New default"));
    QCOMPARE(EditDescription(*state_, "", owner_.get()), 1);
    QCOMPARE(QString::fromStdString(state_->Defaults.Title), QStringLiteral("New default"));
    QCOMPARE(QString::fromStdString(state_->Entered.Title), QStringLiteral("New default"));

    Answer(seen, true, -1, QStringLiteral("Only this file"));
    QCOMPARE(EditDescription(*state_, "/a/b.wav", owner_.get()), 1);
    QCOMPARE(seen.title, QStringLiteral("New default"));
    QCOMPARE(QString::fromStdString(state_->Entered.Title), QStringLiteral("Only this file"));

    Answer(seen, false);
    EditDescription(*state_, "/a/c.wav", owner_.get());
    QCOMPARE(seen.title, QStringLiteral("New default"));  // not the last file's title
}

void DescriptionDialogTest::CancelLeavesEverythingAsItWas_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("per file") << "/a/b.wav";
    QTest::newRow("defaults") << "";
}

void DescriptionDialogTest::CancelLeavesEverythingAsItWas() {
    QFETCH(QString, path);
    state_->Codecs = {{"/opt/qv32five.so", "Five", 5}};
    state_->Entered = {"Entered", "E", "E", 0, 1};
    const ClipDescription entered = state_->Entered;
    const ClipDescription defaults = state_->Defaults;
    Seen seen;
    Answer(seen, false, 1, QStringLiteral("Typed but cancelled"));
    QCOMPARE(EditDescription(*state_, path.toStdString(), owner_.get()), 0);
    QVERIFY(SameDescription(state_->Entered, entered));
    QVERIFY(SameDescription(state_->Defaults, defaults));
}

// Alt and the underlined letter of a label moves to its field; the labels read
// as they always did.
void DescriptionDialogTest::LabelsLeadToTheirFieldsByMnemonics() {
    state_->Codecs = {{"/opt/qv32five.so", "Five", 5}};
    QStringList labels;
    QStringList focused;
    CDescriptionDlg::QueueAnswer([&](CDescriptionDlg& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->buddy())
                labels << label->text().remove(QLatin1Char('&'));
        }
        QApplication::setActiveWindow(&dialog);
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_Y, Qt::Key_M, Qt::Key_T}) {
            QTest::keyClick(&dialog, key, Qt::AltModifier);
            focused << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QString());
        }
        QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);  // Cancel, clicked a moment later
        // Should the mnemonic not reach Cancel, the test fails instead of waiting.
        if (!QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 2000))
            dialog.done(QDialog::Accepted);
    });
    const int result = EditDescription(*state_, "/sounds/talk.wav", owner_.get());
    labels.sort();
    QCOMPARE(labels, (QStringList{"Author:", "Compression Type:", "Copyright:", "Title:"}));
    QCOMPARE(focused, (QStringList{"author", "copyright", "compressionType", "title"}));
    QCOMPARE(result, 0);  // Cancel
}

}  // namespace qv::ui

QTEST_MAIN(qv::ui::DescriptionDialogTest)
#include "description_dialog_test.moc"
