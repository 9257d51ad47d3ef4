/*
 * Shaping is passed on to ShapeChapter unchanged. The displayed text turns title and body from
 * GB18030 into UTF-8, strips their HTML, and joins the lines.
 */
#include "speech/displayed_chapter.h"

#include "export/html_text.h"
#include "reading/preferences/chapter_shaping.h"
#include "text/codepage.h"

#include <QStringList>

namespace veltrane {

ChapterText ShapeChapterForDisplay(const ChapterText& chapter, const BookKey& book,
                                   const ChapterRules* rules, const ScriptConverter* converter) {
    return ShapeChapter(chapter, book, rules, converter);
}

QString DisplayedChapterText(const ChapterText& shaped) {
    const QString title =
        QString::fromStdString(OneLineFromHtml(Gb18030ToUtf8(shaped.title))).trimmed();
    const QString body = QString::fromStdString(PlainTextFromHtml(Gb18030ToUtf8(shaped.body)));
    QStringList lines;
    if (!title.isEmpty())
        lines << title;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // Lines of only whitespace are dropped, but kept lines keep their leading spaces.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace veltrane
