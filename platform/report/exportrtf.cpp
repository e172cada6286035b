/*
 * Writes the pages as RTF text without frames: a font table of every family used, the paper size
 * of the first page, then each page's texts grouped by their tops into lines. Each line is one
 * paragraph, spaced from the previous one by the blank between them on paper and as tall as its
 * tallest text. Each text is set at a tab stop derived from its field and alignment.
 */
#include "platform/base/exception.h"
#include "platform/report/export.h"
#include "platform/report/pagestore.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <map>

namespace report {

namespace {

// 1440 twips per inch, so 210 mm gives 11906.
int twips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }

// Text in RTF: control characters escaped, everything outside ASCII as \uN?.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        // Backslash and braces are RTF syntax, so they are escaped.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == '\r' || u == '\t')
            out += ' ';
        else if (u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    return out;
}

}  // namespace

void exportRtf(const PageStore &pages, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));

    // Fonts used anywhere, for the font table.
    QStringList fonts;
    for (int n = 0; n < pages.count(); ++n)
        for (const PageItem &i : pages.page(n).items)
            if (!fonts.contains(i.style.font.family)) fonts << i.style.font.family;
    // With no texts at all, the default font still gives the table one entry.
    if (fonts.isEmpty()) fonts << FontSpec().family;

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (int f = 0; f < fonts.size(); ++f)
        out += "{\\f" + QByteArray::number(f) + "\\fswiss\\fcharset204 " + rtfText(fonts[f]) + ";}";
    out += "}\n";
    for (int n = 0; n < pages.count(); ++n) {
        const Page page = pages.page(n);
        // Paper size and orientation come from the first page only. Later pages just break.
        if (n == 0) {
            out += "\\paperw" + QByteArray::number(twips(page.width)) + "\\paperh" +
                   QByteArray::number(twips(page.height));
            if (page.width > page.height) out += "\\landscape";
            // Texts keep their own places, so the margins are those of the paper's edge.
            out += "\\margl0\\margr0\\margt0\\margb0\n";
        } else {
            out += "\\page\n";
        }
        std::map<long, std::vector<const PageItem *>> lines;
        for (const PageItem &i : page.items)
            if (!i.text.isEmpty()) lines[std::lround(i.rect.top() * 10)].push_back(&i);
        double lastBottom = 0;
        for (auto &[top, items] : lines) {
            std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->rect.left() < b->rect.left(); });
            double height = 0;
            for (const PageItem *i : items) height = std::max(height, i->rect.height());
            // The space before a line is its distance below the previous line's bottom. An overlap
            // gives 0.
            const double gap = std::max(0.0, top / 10.0 - lastBottom);
            // A negative \sl sets an exact line height, that of the line's tallest text.
            out += "\\pard\\plain\\sb" + QByteArray::number(twips(gap)) + "\\sa0\\sl-" +
                   QByteArray::number(twips(height)) + "\\slmult0";
            QByteArray text;
            for (const PageItem *i : items) {
                // Left and right stops sit 0.8 mm inside the field, the inner padding the HTML
                // export also gives. A centred text stops at the field's middle.
                const double stop = i->style.align == Align::Right    ? i->rect.right() - 0.8
                                    : i->style.align == Align::Center ? i->rect.center().x()
                                                                      : i->rect.left() + 0.8;
                // The stops are declared before the paragraph's text, and each text is preceded by
                // \tab, which moves it to the next stop in order of left edge.
                out += i->style.align == Align::Right ? "\\tqr" : i->style.align == Align::Center ? "\\tqc" : "";
                out += "\\tx" + QByteArray::number(twips(stop));
                // \fs takes half-points, so 10 pt is \fs20.
                text += "\\tab{\\f" + QByteArray::number(fonts.indexOf(i->style.font.family)) + "\\fs" +
                        QByteArray::number(int(std::lround(i->style.font.size * 2))) +
                        (i->style.font.bold ? "\\b" : "") + (i->style.font.italic ? "\\i" : "") + " " +
                        rtfText(plainText(*i, pages.count())) + "}";
            }
            out += text + "\\par\n";
            // The next line's gap is measured from this line's top plus its height.
            lastBottom = top / 10.0 + height;
        }
    }
    out += "}\n";
    // A short write throws, even though the file was already created.
    if (file.write(out) != out.size())
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

}  // namespace report
