#include "ui/manual_text.h"

#include <QRegularExpression>

namespace qv::ui {

namespace {

enum class Emphasis { None, Bold, Italic };

const char* OpeningTag(Emphasis emphasis) {
    return emphasis == Emphasis::Bold ? "<b>" : emphasis == Emphasis::Italic ? "<i>" : "";
}

const char* ClosingTag(Emphasis emphasis) {
    return emphasis == Emphasis::Bold ? "</b>" : emphasis == Emphasis::Italic ? "</i>" : "";
}

}  // namespace

QString OverstrikeToHtml(const QString& formatted) {
    QString html = QStringLiteral("<pre>");
    Emphasis open = Emphasis::None;
    for (qsizetype i = 0; i < formatted.size(); ++i) {
        QChar shown = formatted[i];
        Emphasis emphasis = Emphasis::None;
        // "X\bX" is a bold X, "_\bX" an underlined one; a run of strikes
        // ("X\bX\bX") is still one character.
        while (i + 2 < formatted.size() && formatted[i + 1] == QChar(u'\b')) {
            const QChar over = formatted[i + 2];
            if (emphasis == Emphasis::None)
                emphasis = shown == over ? Emphasis::Bold : Emphasis::Italic;
            if (shown == QChar(u'_'))
                shown = over;
            i += 2;
        }
        if (emphasis != open) {
            html += QLatin1String(ClosingTag(open));
            html += QLatin1String(OpeningTag(emphasis));
            open = emphasis;
        }
        if (shown == QChar(u'\n') && open != Emphasis::None) {
            html += QLatin1String(ClosingTag(open));
            open = Emphasis::None;
        }
        html += QString(shown).toHtmlEscaped();
    }
    html += QLatin1String(ClosingTag(open));
    html += QStringLiteral("</pre>");
    return html;
}

QString ParagraphsToHtml(const QString& text) {
    QString html;
    for (const QString& paragraph :
         text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts)) {
        html +=
            QStringLiteral("<p>") + paragraph.simplified().toHtmlEscaped() + QStringLiteral("</p>");
    }
    return html;
}

}  // namespace qv::ui
