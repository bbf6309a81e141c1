#include "ui/document_viewer.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace qv::ui {

namespace {

constexpr int WrappedColumns = 78;

}  // namespace

CDocumentViewer::CDocumentViewer(const QString& title, const QString& html, int lines,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      browser_(new QTextBrowser(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(title);
    browser_->setObjectName(QStringLiteral("text"));
    browser_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    browser_->setOpenLinks(false);
    browser_->setHtml(html);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    // Room for the widest line and for lines of text, with the scroll bar beside.
    const QFontMetrics metrics(browser_->font());
    const int frame = 2 * browser_->frameWidth();
    const QMargins margins = layout->contentsMargins();
    // Paragraphs that wrap are given the width of a line of a manual page.
    browser_->document()->setTextWidth(-1);
    const int textWidth = std::max(qCeil(browser_->document()->idealWidth()),
                                   metrics.horizontalAdvance(QLatin1Char('M')) * WrappedColumns);
    QSize room(textWidth + frame + browser_->verticalScrollBar()->sizeHint().width() +
                   margins.left() + margins.right(),
               metrics.lineSpacing() * lines + frame + buttons->sizeHint().height() +
                   layout->spacing() + margins.top() + margins.bottom());
    // Never larger than the screen's free area: the text scrolls instead.
    if (const QScreen* display = parent ? parent->screen() : QGuiApplication::primaryScreen())
        room = room.boundedTo(display->availableGeometry().size() * 9 / 10);
    resize(room);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
}

}  // namespace qv::ui
