/*
 * Reads and writes the XML form of a report template. parseTemplate caps the input size, then a
 * Reader walks the stream once, top down: read dispatches the page, variables, page-level bands
 * and data blocks, readBlock collects a block's groups and bands, and readBand collects its text
 * objects. Every malformed piece throws Exception carrying the reader's current line, so no
 * half-read template reaches a caller. serializeTemplate writes the same tree back and leaves out
 * attributes equal to the fallbacks the Reader applies, so the two sides must agree on those
 * defaults.
 */
#include "platform/report/templatexml.h"

#include "platform/base/exception.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace report {

namespace {

// A band that grows for a wrapped text grows this far at most.
constexpr int kMaxGrowLines = 10;

// Pairs each band kind with its name in the type attribute; bandName and readBand both look names
// up here, so a kind without an entry cannot be read back.
struct BandName {
    BandKind kind;
    const char *name;
};
constexpr BandName kBandNames[] = {
    {BandKind::Title, "title"},
    {BandKind::PageHeader, "pageHeader"},
    {BandKind::Header, "header"},
    {BandKind::GroupHeader, "groupHeader"},
    {BandKind::Data, "data"},
    {BandKind::GroupFooter, "groupFooter"},
    {BandKind::Footer, "footer"},
    {BandKind::Summary, "summary"},
    {BandKind::PageFooter, "pageFooter"},
};

// Linear lookup; an empty string only when kBandNames has no entry for the kind.
QString bandName(BandKind kind)
{
    for (const auto &b : kBandNames)
        if (b.kind == kind) return QString::fromLatin1(b.name);
    return {};
}

// Each read method starts on its element's start tag and returns after its end tag, which the
// loops over readNextStartElement rely on to stay in step.
class Reader {
public:
    explicit Reader(const QByteArray &xml) : xml_(xml) {}

    ReportTemplate read()
    {
        ReportTemplate t;
        // The root must be report; anything else, including an empty document, fails before any
        // field is set.
        if (!xml_.readNextStartElement() || xml_.name() != u"report") fail(QStringLiteral("ожидался элемент report"));
        t.name = attr("name");
        // Top-level children may come in any order; a second band of the same kind replaces the
        // first, and data blocks keep their file order.
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == u"page") {
                readPage(t.page);
            } else if (name == u"variables") {
                while (xml_.readNextStartElement()) {
                    if (xml_.name() != u"variable") fail(QStringLiteral("ожидался элемент variable"));
                    t.variables.push_back({attr("name"), attr("value")});
                    xml_.skipCurrentElement();
                }
            } else if (name == u"band") {
                Band band = readBand();
                switch (band.kind) {
                case BandKind::Title:
                    t.title = band;
                    t.hasTitle = true;
                    break;
                case BandKind::PageHeader:
                    t.pageHeader = band;
                    t.hasPageHeader = true;
                    break;
                case BandKind::Summary:
                    t.summary = band;
                    t.hasSummary = true;
                    break;
                case BandKind::PageFooter:
                    t.pageFooter = band;
                    t.hasPageFooter = true;
                    break;
                // Header, data, footer and group bands belong inside a data element, so meeting
                // them at the top level is an error.
                default: fail(QStringLiteral("полоса %1 допустима только внутри data").arg(bandName(band.kind)));
                }
            } else if (name == u"data") {
                t.blocks.push_back(readBlock());
            } else {
                fail(QStringLiteral("неизвестный элемент %1").arg(name.toString()));
            }
        }
        // readNextStartElement also returns false on a malformed stream, such as a text element
        // holding a child element, so the loops end quietly and the error surfaces here.
        if (xml_.hasError()) fail(xml_.errorString());
        return t;
    }

private:
    [[noreturn]] void fail(const QString &what)
    {
        throw Exception(QStringLiteral("Ошибка в шаблоне отчета (строка %1): %2").arg(xml_.lineNumber()).arg(what));
    }

    // A missing attribute gives an empty string.
    QString attr(const char *name) { return xml_.attributes().value(QLatin1StringView(name)).toString(); }
    // An absent or empty attribute gives the fallback; any other text must parse as a number with
    // a dot, e.g. height="6.5" gives 6.5 while height="6,5" throws.
    double number(const char *name, double fallback)
    {
        const auto text = xml_.attributes().value(QLatin1StringView(name));
        if (text.isEmpty()) return fallback;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok) fail(QStringLiteral("%1=\"%2\" не число").arg(QLatin1StringView(name), text.toString()));
        return v;
    }
    // Any non-zero number is true: absent or "0" is false, "1" or "2" true, and a non-numeric
    // value such as "yes" throws.
    bool flag(const char *name) { return number(name, 0) != 0; }

    void readPage(PageSetup &p)
    {
        // A size name only presets width and height; other names, A4 included, keep the 210 by 297
        // default, and explicit width or height attributes override either way. The name compares
        // case-insensitively.
        const QString size = attr("size");
        if (size.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0) {
            p.width = 148;
            p.height = 210;
        } else if (size.compare(QLatin1String("A3"), Qt::CaseInsensitive) == 0) {
            p.width = 297;
            p.height = 420;
        }
        p.width = number("width", p.width);
        p.height = number("height", p.height);
        // Only the exact value landscape turns the page; width and height stay as written, since
        // PageSetup swaps them when asked.
        p.landscape = attr("orientation") == u"landscape";
        p.marginLeft = number("left", p.marginLeft);
        p.marginTop = number("top", p.marginTop);
        p.marginRight = number("right", p.marginRight);
        p.marginBottom = number("bottom", p.marginBottom);
        xml_.skipCurrentElement();
    }

    Band readBand()
    {
        Band band;
        const QString type = attr("type");
        bool known = false;
        // A missing or unknown type fails; the names are the same wherever a band appears, and the
        // caller checks that the kind fits its place.
        for (const auto &b : kBandNames)
            if (type == QLatin1String(b.name)) {
                band.kind = b.kind;
                known = true;
            }
        if (!known) fail(QStringLiteral("неизвестный тип полосы \"%1\"").arg(type));
        band.height = number("height", band.height);
        band.condition = attr("condition");
        band.startNewPage = flag("newPage");
        // Only text children are allowed; the loop ends at the band's end tag.
        while (xml_.readNextStartElement()) {
            if (xml_.name() != u"text") fail(QStringLiteral("ожидался элемент text"));
            band.objects.push_back(readText());
        }
        return band;
    }

    TextObject readText()
    {
        TextObject o;
        // Without attributes an object is 20 by 5 mm at the band's top-left corner.
        o.rect = QRectF(number("left", 0), number("top", 0), number("width", 20), number("height", 5));
        if (const QString family = attr("font"); !family.isEmpty()) o.style.font.family = family;
        o.style.font.size = number("size", o.style.font.size);
        o.style.font.bold = flag("bold");
        o.style.font.italic = flag("italic");
        const QString align = attr("align");
        // Unrecognised align or valign values fall back to left and center, the same defaults the
        // writer leaves out.
        o.style.align = align == u"right" ? Align::Right : align == u"center" ? Align::Center : Align::Left;
        const QString valign = attr("valign");
        o.style.valign = valign == u"top" ? VAlign::Top : valign == u"bottom" ? VAlign::Bottom : VAlign::Center;
        o.style.wrap = flag("wrap");
        o.style.elide = flag("elide");
        // Truncated toward zero and clamped, so lines="2.7" gives 2, "-3" gives 0 and "25" gives
        // 10.
        o.style.lines = std::clamp(int(number("lines", 0)), 0, kMaxGrowLines);
        // The value is all or any string of the letters l, t, r and b in any order, e.g. "tb"
        // gives top and bottom only; other letters are ignored.
        const QString frame = attr("frame");
        const bool all = frame == u"all";
        o.style.frame.left = all || frame.contains(u'l');
        o.style.frame.top = all || frame.contains(u't');
        o.style.frame.right = all || frame.contains(u'r');
        o.style.frame.bottom = all || frame.contains(u'b');
        o.style.frame.width = number("frameWidth", o.style.frame.width);
        o.style.format = attr("format");
        // A colour QColor cannot parse gives an invalid colour, which means no background.
        if (const QString bg = attr("background"); !bg.isEmpty()) o.style.background = QColor(bg);
        o.style.boldTags = flag("tags");
        // Takes the element's character data as the text and leaves the reader after its end tag;
        // a child element inside text becomes a stream error.
        o.text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return o;
    }

    DataBlock readBlock()
    {
        DataBlock block;
        block.dataSet = attr("dataset");
        // Only range="current" selects the current row; any other value reads all rows.
        block.currentRowOnly = attr("range") == u"current";
        bool hasData = false;
        while (xml_.readNextStartElement()) {
            // Groups accumulate in file order, taken as outermost first; a group with no bands is
            // kept, with both has flags false.
            if (xml_.name() == u"group") {
                Group g;
                g.expression = attr("expression");
                while (xml_.readNextStartElement()) {
                    if (xml_.name() != u"band") fail(QStringLiteral("ожидался элемент band"));
                    Band band = readBand();
                    if (band.kind == BandKind::GroupHeader) {
                        g.header = band;
                        g.hasHeader = true;
                    } else if (band.kind == BandKind::GroupFooter) {
                        g.footer = band;
                        g.hasFooter = true;
                    } else
                        fail(QStringLiteral("в группе допустимы только groupHeader и groupFooter"));
                }
                block.groups.push_back(g);
                continue;
            }
            if (xml_.name() != u"band") fail(QStringLiteral("ожидался элемент band или group"));
            Band band = readBand();
            switch (band.kind) {
            case BandKind::Header:
                block.header = band;
                block.hasHeader = true;
                break;
            case BandKind::Data:
                block.data = band;
                hasData = true;
                break;
            case BandKind::Footer:
                block.footer = band;
                block.hasFooter = true;
                break;
            default: fail(QStringLiteral("полоса %1 недопустима внутри data").arg(bandName(band.kind)));
            }
        }
        // The data band is the one part a block cannot lack; header, footer and groups are
        // optional.
        if (!hasData) fail(QStringLiteral("в блоке data нет полосы data"));
        return block;
    }

    QXmlStreamReader xml_;
};

// Up to ten significant digits without trailing zeros, e.g. 0.2 gives "0.2" and 210 gives "210".
QString num(double v) { return QString::number(v, 'g', 10); }

// Writes attributes only where they differ from the Reader's fallbacks, except height and size,
// which always go out.
void writeBand(QXmlStreamWriter &w, const Band &band)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), bandName(band.kind));
    w.writeAttribute(QStringLiteral("height"), num(band.height));
    if (!band.condition.isEmpty()) w.writeAttribute(QStringLiteral("condition"), band.condition);
    if (band.startNewPage) w.writeAttribute(QStringLiteral("newPage"), QStringLiteral("1"));
    for (const TextObject &o : band.objects) {
        w.writeStartElement(QStringLiteral("text"));
        w.writeAttribute(QStringLiteral("left"), num(o.rect.left()));
        w.writeAttribute(QStringLiteral("top"), num(o.rect.top()));
        w.writeAttribute(QStringLiteral("width"), num(o.rect.width()));
        w.writeAttribute(QStringLiteral("height"), num(o.rect.height()));
        if (o.style.font.family != FontSpec().family) w.writeAttribute(QStringLiteral("font"), o.style.font.family);
        w.writeAttribute(QStringLiteral("size"), num(o.style.font.size));
        if (o.style.font.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (o.style.font.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (o.style.align != Align::Left)
            w.writeAttribute(QStringLiteral("align"),
                             o.style.align == Align::Right ? QStringLiteral("right") : QStringLiteral("center"));
        if (o.style.valign != VAlign::Center)
            w.writeAttribute(QStringLiteral("valign"),
                             o.style.valign == VAlign::Top ? QStringLiteral("top") : QStringLiteral("bottom"));
        if (o.style.wrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
        if (o.style.elide) w.writeAttribute(QStringLiteral("elide"), QStringLiteral("1"));
        if (o.style.lines > 0) w.writeAttribute(QStringLiteral("lines"), QString::number(o.style.lines));
        // Sides go out in l, t, r, b order and the frame width only with at least one side; four
        // sides come out as ltrb, never as all.
        if (o.style.frame.any()) {
            QString sides;
            if (o.style.frame.left) sides += u'l';
            if (o.style.frame.top) sides += u't';
            if (o.style.frame.right) sides += u'r';
            if (o.style.frame.bottom) sides += u'b';
            w.writeAttribute(QStringLiteral("frame"), sides);
            w.writeAttribute(QStringLiteral("frameWidth"), num(o.style.frame.width));
        }
        if (!o.style.format.isEmpty()) w.writeAttribute(QStringLiteral("format"), o.style.format);
        if (o.style.background.isValid()) w.writeAttribute(QStringLiteral("background"), o.style.background.name());
        if (o.style.boldTags) w.writeAttribute(QStringLiteral("tags"), QStringLiteral("1"));
        w.writeCharacters(o.text);
        w.writeEndElement();
    }
    w.writeEndElement();
}

}  // namespace

// Returns the first variable with the name, or nullptr; a later duplicate is never found.
const Variable *ReportTemplate::variable(const QString &name) const
{
    for (const Variable &v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

// Reuses the const lookup and drops const from its result, which this non-const overload may do
// because the object itself is non-const here.
Variable *ReportTemplate::variable(const QString &name)
{
    return const_cast<Variable *>(std::as_const(*this).variable(name));
}

// Rejects anything over 4 MiB before parsing; the message states the cap in KB, 4096.
ReportTemplate parseTemplate(const QByteArray &xml)
{
    // A template is kilobytes; its model costs many times its text.
    constexpr qsizetype kMaxTemplate = 4 * 1024 * 1024;
    if (xml.size() > kMaxTemplate)
        throw Exception(QStringLiteral("Шаблон больше %1 КБ: это не шаблон отчета").arg(kMaxTemplate / 1024));
    return Reader(xml).read();
}

// Writes page, variables, title, page header, data blocks, summary and page footer, and within a
// block its header, groups, data and footer; the reader accepts any order, so this order only
// fixes the file's look.
QByteArray serializeTemplate(const ReportTemplate &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    if (!t.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), t.name);
    w.writeStartElement(QStringLiteral("page"));
    // The page always goes out as explicit width, height and orientation, never as a size name.
    w.writeAttribute(QStringLiteral("width"), num(t.page.width));
    w.writeAttribute(QStringLiteral("height"), num(t.page.height));
    w.writeAttribute(QStringLiteral("orientation"),
                     t.page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(t.page.marginLeft));
    w.writeAttribute(QStringLiteral("top"), num(t.page.marginTop));
    w.writeAttribute(QStringLiteral("right"), num(t.page.marginRight));
    w.writeAttribute(QStringLiteral("bottom"), num(t.page.marginBottom));
    w.writeEndElement();
    if (!t.variables.empty()) {
        w.writeStartElement(QStringLiteral("variables"));
        for (const Variable &v : t.variables) {
            w.writeStartElement(QStringLiteral("variable"));
            w.writeAttribute(QStringLiteral("name"), v.name);
            w.writeAttribute(QStringLiteral("value"), v.value);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (t.hasTitle) writeBand(w, t.title);
    if (t.hasPageHeader) writeBand(w, t.pageHeader);
    for (const DataBlock &b : t.blocks) {
        w.writeStartElement(QStringLiteral("data"));
        w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
        if (b.currentRowOnly) w.writeAttribute(QStringLiteral("range"), QStringLiteral("current"));
        if (b.hasHeader) writeBand(w, b.header);
        for (const Group &g : b.groups) {
            w.writeStartElement(QStringLiteral("group"));
            w.writeAttribute(QStringLiteral("expression"), g.expression);
            if (g.hasHeader) writeBand(w, g.header);
            if (g.hasFooter) writeBand(w, g.footer);
            w.writeEndElement();
        }
        // Written unconditionally because the reader rejects a block without a data band.
        writeBand(w, b.data);
        if (b.hasFooter) writeBand(w, b.footer);
        w.writeEndElement();
    }
    if (t.hasSummary) writeBand(w, t.summary);
    if (t.hasPageFooter) writeBand(w, t.pageFooter);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace report
