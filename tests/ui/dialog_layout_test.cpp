// Every dialog template laid out in the font in use: each control's text is
// measured against the area its style draws text in, no two controls overlap,
// all lie inside the dialog, and the template's order and proportions hold.
// Runs at the scale factors 1 and 2 (see CMakeLists.txt), in the system font and
// in a large one.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QtTest>
#include <functional>

#include "app/about_dlg.h"
#include "tests/batch/master_fixture.h"
#include "tests/ui/qt_test_support.h"
#include "ui/busy_dlg.h"
#include "ui/description_dlg.h"
#include "ui/master_file_dlg.h"
#include "ui/progress_dlg.h"

namespace qv::ui {

namespace {

using test::AppUnderTest;

// The widest text the control must show, and the area it has for it.
struct TextRoom {
    QString text;
    QRect area;
};

QRect PushButtonTextArea(const QAbstractButton& button, QStyle::SubElement element) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(element, &option, &button);
}

std::vector<TextRoom> RoomsOf(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // A path too long for its box shows as dots and its tail, right-aligned,
        // and keeps its length: the tail fits, the dots run out of the box.
        QString text = label->text();
        if ((label->alignment() & Qt::AlignRight) && text.startsWith(QLatin1Char('.')))
            text = text.mid(text.indexOf(QRegularExpression(QStringLiteral("[^.]"))));
        return {{text, label->contentsRect()}};
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control))
        return {{box->text(), PushButtonTextArea(*box, QStyle::SE_CheckBoxContents)}};
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return {{button->text(), PushButtonTextArea(*button, QStyle::SE_PushButtonContents)}};
    std::vector<TextRoom> rooms;
    if (const auto* list = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.frame = true;
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i)
            rooms.push_back({list->itemText(i), field});
    }
    return rooms;
}

QString NameOf(const QWidget& control) {
    return control.objectName().isEmpty()
               ? QStringLiteral("label '%1'")
                     .arg(RoomsOf(control).empty() ? QString() : RoomsOf(control).front().text)
               : control.objectName();
}

void CheckLayout(const TemplateDialog& dialog, const res::DialogTemplate& layout) {
    std::vector<TemplateDialog::PlacedControl> shown;
    for (const TemplateDialog::PlacedControl& placed : dialog.Placed()) {
        if (!placed.second->isHidden())
            shown.push_back(placed);
    }
    QVERIFY(!shown.empty());
    const QRect inside(QPoint(0, 0), dialog.size());
    for (const auto& [control, widget] : shown) {
        const QFontMetrics metrics(widget->font());
        for (const TextRoom& room : RoomsOf(*widget)) {
            const QSize text = metrics.size(Qt::TextShowMnemonic, room.text);
            QVERIFY2(text.width() <= room.area.width() && text.height() <= room.area.height(),
                     qPrintable(QStringLiteral("%1: '%2' needs %3x%4, has %5x%6")
                                    .arg(NameOf(*widget), room.text)
                                    .arg(text.width())
                                    .arg(text.height())
                                    .arg(room.area.width())
                                    .arg(room.area.height())));
        }
        QVERIFY2(inside.contains(widget->geometry()), qPrintable(NameOf(*widget)));
        // Where the control lies, as a share of the dialog, is the template's.
        const double across = double(widget->x()) / dialog.width();
        const double down = double(widget->y()) / dialog.height();
        QVERIFY2(std::abs(across - double(control->x) / layout.width) < 0.02 &&
                     std::abs(down - double(control->y) / layout.height) < 0.02,
                 qPrintable(NameOf(*widget)));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            QVERIFY2(!shown[i].second->geometry().intersects(shown[j].second->geometry()),
                     qPrintable(NameOf(*shown[i].second) + QStringLiteral(" overlaps ") +
                                NameOf(*shown[j].second)));
        }
    }
}

// The longest plug-in name the list shows: cut to its first 40 characters.
const std::string LongCodecName = "A plug-in codec with a name of sixty characters, not shorter";

}  // namespace

class DialogLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void TextsFitAndNothingOverlaps_data();
    void TextsFitAndNothingOverlaps();
};

void DialogLayoutTest::TextsFitAndNothingOverlaps_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("pointSize");
    const QStringList dialogs = {"about",    "description", "defaults", "defaults-no-plug-ins",
                                 "progress", "master-file", "busy"};
    for (int pointSize : {0, 14}) {
        for (const QString& dialog : dialogs) {
            const QString font = pointSize == 0 ? QStringLiteral("system font")
                                                : QStringLiteral("%1 pt").arg(pointSize);
            QTest::newRow(qPrintable(dialog + QStringLiteral(", ") + font)) << dialog << pointSize;
        }
    }
}

void DialogLayoutTest::TextsFitAndNothingOverlaps() {
    QFETCH(QString, dialog);
    QFETCH(int, pointSize);
    const QFont systemFont = QApplication::font();
    if (pointSize > 0) {
        QFont large = systemFont;
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
    AppUnderTest program;
    AppState& state = program.state();
    if (dialog != QStringLiteral("defaults-no-plug-ins")) {
        state.Codecs.push_back({"qv32gsm6.so", "GSM 06.10 full rate (13 kbit/s)", 2});
        state.Codecs.push_back({"qv32long.so", LongCodecName, 3});
    }
    QWidget* owner = program.frame().View();

    if (dialog == QStringLiteral("about")) {
        app::CAboutDlg about(owner);
        about.show();
        CheckLayout(about, res::AboutTemplate);
    } else if (dialog.startsWith(QStringLiteral("description")) ||
               dialog.startsWith(QStringLiteral("defaults"))) {
        const std::string path = dialog == QStringLiteral("description")
                                     ? "/home/user/speech/A-rather-long-recording-name.wav"
                                     : "";
        bool checked = false;
        CDescriptionDlg::QueueAnswer([&](CDescriptionDlg& shown) {
            CheckLayout(shown, res::DescriptionTemplate);
            checked = true;
            shown.reject();
        });
        EditDescription(state, path, owner);
        QVERIFY(checked);
    } else if (dialog == QStringLiteral("progress")) {
        state.CurrentFileName = "a-recording-of-36-characters-long.wav";
        state.CurrentClipSeconds = 360000;
        CProgressDlg& progress = *program.frame().ProgressDialog();
        progress.Open(owner);
        progress.UpdateEncodingTime(1);
        progress.UpdateEncodingTime(360002);  // "overflow"
        CheckLayout(progress, res::ProgressTemplate);
        progress.Close();
    } else if (dialog == QStringLiteral("master-file")) {
        state.Batch.MasterFilePath = program.dir.Path("job.mas");
        program.dir.WriteFile("job.mas", test::MasterFileBytes(0, {}));
        CMasterFileDlg master(state, owner);
        master.InitDialog();
        master.show();
        CheckLayout(master, res::MasterFileTemplate);
    } else if (dialog == QStringLiteral("busy")) {
        CBusyDlg busy(QStringLiteral("a-master-file-of-the-night-shift.mas"), owner);
        busy.Open();
        CheckLayout(busy, res::BusyTemplate);
    } else {
        QFAIL("unknown dialog");
    }
    QApplication::setFont(systemFont);
}

}  // namespace qv::ui

QTEST_MAIN(qv::ui::DialogLayoutTest)
#include "dialog_layout_test.moc"
