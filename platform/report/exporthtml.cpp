/*
 * Writes every built page into one HTML file. Each page becomes a section sized in millimetres,
 * and each item becomes an absolutely placed flex box whose CSS itemStyle derives from the item's
 * rectangle, font, alignment, frame and background. Failing to create or to finish the file throws
 * Exception with the path and the system's reason.
 */
#include "platform/base/exception.h"
#include "platform/report/uitexts.h"
#include "platform/report/export.h"
#include "platform/report/pagestore.h"

#include <QFile>
#include <QTextStream>

namespace report {

namespace {

// Two decimals, so 12.5 becomes "12.50mm".
QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

QString itemStyle(const PageItem &i)
{
    QString css = QStringLiteral("left:%1;top:%2;width:%3;height:%4;font-family:'%5';font-size:%6pt;")
                      .arg(mm(i.rect.left()), mm(i.rect.top()), mm(i.rect.width()), mm(i.rect.height()),
                           i.style.font.family.toHtmlEscaped(), QString::number(i.style.font.size));
    if (i.style.font.bold) css += QStringLiteral("font-weight:bold;");
    if (i.style.font.italic) css += QStringLiteral("font-style:italic;");
    // The boxes are flex containers in the page stylesheet, so justify-content places the span
    // sideways, while text-align places the lines within a wrapped text.
    css += i.style.align == Align::Right    ? QStringLiteral("justify-content:flex-end;text-align:right;")
           : i.style.align == Align::Center ? QStringLiteral("justify-content:center;text-align:center;")
                                            : QStringLiteral("text-align:left;");
    // Vertical placement falls back to centred for any value that is neither top nor bottom.
    css += i.style.valign == VAlign::Top      ? QStringLiteral("align-items:flex-start;")
           : i.style.valign == VAlign::Bottom ? QStringLiteral("align-items:flex-end;")
                                              : QStringLiteral("align-items:center;");
    if (!i.style.wrap) css += QStringLiteral("white-space:nowrap;");
    // The frame width is in millimetres, and each side is drawn only if the frame asks for it.
    const QString line = QStringLiteral("%1 solid #000;").arg(mm(i.style.frame.width));
    if (i.style.frame.left) css += QStringLiteral("border-left:") + line;
    if (i.style.frame.top) css += QStringLiteral("border-top:") + line;
    if (i.style.frame.right) css += QStringLiteral("border-right:") + line;
    if (i.style.frame.bottom) css += QStringLiteral("border-bottom:") + line;
    // A background is written only for a valid color. Otherwise the page's white shows through.
    if (i.style.background.isValid()) css += QStringLiteral("background:%1;").arg(i.style.background.name());
    return css;
}

}  // namespace

void exportHtml(const PageStore &pages, const QString &path)
{
    QFile file(path);
    // Truncate replaces an existing file, so an export never keeps an older report's tail.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << uiText(QStringLiteral("Отчет"))
        << "</title>\n<style>\n"
           "body{background:#888;margin:0;padding:8px}\n"
           ".page{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden;page-break-after:always}\n"
           ".page div{position:absolute;box-sizing:border-box;display:flex;padding:0 0.8mm;overflow:hidden}\n"
           "@media print{body{background:none;padding:0}.page{margin:0}}\n"
           "</style></head><body>\n";
    for (int n = 0; n < pages.count(); ++n) {
        const Page page = pages.page(n);
        out << "<section class=\"page\" style=\"width:" << mm(page.width) << ";height:" << mm(page.height) << "\">\n";
        for (const PageItem &item : page.items) {
            // The total page count is filled in here, because only the whole store knows it.
            const QString withPages = withTotalPages(item.text, pages.count());
            // Plain text is escaped before newlines become <br>, so the inserted tags are the only
            // markup. Bold-tag text is converted instead of escaped.
            const QString text = (item.style.boldTags ? boldTagsToHtml(withPages) : withPages.toHtmlEscaped())
                                     .replace(u'\n', QStringLiteral("<br>"));
            out << "<div style=\"" << itemStyle(item) << "\"><span>" << text << "</span></div>\n";
        }
        out << "</section>\n";
    }
    out << "</body></html>\n";
    // Flushing before checking the error makes failures during writing, not just at open, throw.
    out.flush();
    if (file.error() != QFile::NoError)
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

}  // namespace report
