#include "platform/report/fitting.h"
#include "platform/report/uitexts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cmath>

namespace report {

namespace {

// Fine enough that rounding to device pixels does not matter.
constexpr double kMeasureDpi = 1200;
constexpr double kMmPerPx = 25.4 / kMeasureDpi;
// What a measurement may be off by on another device.
constexpr double kSafety = 1.03;
// The floor: no text shrinks below this share of its size, nor below
// an absolute size a printer still prints legibly.
constexpr double kFloorShare = 0.7;
constexpr double kFloorPoints = 5;
// What a block of several lines needs beyond its lines, in lines.
constexpr double kBlockOverhang = 0.1;
// Room above and below the lines of a cell grown for them, mm.
constexpr double kGrownRoom = 1.0;
// Page numbers are not known while laying out; the widest they could be.
const QString kPagesStandIn = QStringLiteral("9999");

const QPaintDevice &measureDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(kMeasureDpi / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(kMeasureDpi / 0.0254 + 0.5));
        return img;
    }();
    return device;
}

QString measuredText(const PageItem &item)
{
    QString text = item.text;
    text.replace(kTotalPagesMark, kPagesStandIn);
    return item.style.boldTags ? withoutBoldTags(text) : text;
}

}  // namespace

QFont paintFont(const FontSpec &spec)
{
    QFont font(spec.family);
    font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString bandName(BandKind kind)
{
    switch (kind) {
    case BandKind::Title: return uiText(QStringLiteral("Заголовок отчета"));
    case BandKind::PageHeader: return uiText(QStringLiteral("Заголовок страницы"));
    case BandKind::Header: return uiText(QStringLiteral("Заголовок данных"));
    case BandKind::GroupHeader: return uiText(QStringLiteral("Заголовок группы"));
    case BandKind::Data: return uiText(QStringLiteral("Данные"));
    case BandKind::GroupFooter: return uiText(QStringLiteral("Итог группы"));
    case BandKind::Footer: return uiText(QStringLiteral("Итог данных"));
    case BandKind::Summary: return uiText(QStringLiteral("Итог отчета"));
    case BandKind::PageFooter: return uiText(QStringLiteral("Подвал страницы"));
    }
    return {};
}

struct TextFitter::Metrics {
    explicit Metrics(const FontSpec &spec) : font(paintFont(spec)), fm(font, &measureDevice()) {}
    QFont font;
    QFontMetricsF fm;
    QHash<QChar, double> advances;
};

TextFitter::TextFitter() = default;
TextFitter::~TextFitter() = default;

double TextFitter::floorSize(double size) { return std::max(std::min(size, kFloorPoints), size * kFloorShare); }

TextFitter::Metrics &TextFitter::metrics(const FontSpec &font)
{
    const QString key = font.family + u'|' + QString::number(font.size, 'f', 2) + (font.bold ? u'b' : u'-') +
                        (font.italic ? u'i' : u'-');
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.insert(key, std::make_shared<Metrics>(font));
    return **it;
}

double TextFitter::textWidth(const FontSpec &font, const QString &text)
{
    Metrics &m = metrics(font);
    // Sums of single advances: the same for the digits and punctuation of
    // numbers as shaping, and much quicker on long reports.
    double px = 0;
    for (const QChar c : text) {
        auto it = m.advances.constFind(c);
        if (it == m.advances.cend()) it = m.advances.insert(c, m.fm.horizontalAdvance(c));
        px += *it;
    }
    return px * kMmPerPx * kSafety;
}

double TextFitter::lineHeight(const FontSpec &font) { return metrics(font).fm.height() * kMmPerPx; }

std::optional<QStringList> TextFitter::lines(const PageItem &item, const QString &text, const FontSpec &font)
{
    const double width = item.rect.width() - 2 * kPadding;
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        if (textWidth(font, line) <= width) {
            out << line;
            continue;
        }
        if (!item.style.wrap) return std::nullopt;
        // Wrapped at spaces; a word wider than the cell does not fit.
        QString run;
        for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
            if (textWidth(font, word) > width) return std::nullopt;
            const QString joined = run.isEmpty() ? word : run + u' ' + word;
            if (!run.isEmpty() && textWidth(font, joined) > width) {
                out << run;
                run = word;
            } else {
                run = joined;
            }
        }
        out << run;
    }
    return out;
}

bool TextFitter::fits(const PageItem &item, const QString &text, const FontSpec &font)
{
    const std::optional<QStringList> wrapped = lines(item, text, font);
    if (!wrapped) return false;
    // Several lines take the same share more on another device as a line
    // does in width, and the accents and descenders of the first and last
    // line reach beyond their line: a block that only just fits here has
    // them cut there.
    const double height = item.rect.height() + 0.01;
    const qsizetype n = wrapped->size();
    const double line = lineHeight(font);
    return (n > 1 ? n * line * kSafety + kBlockOverhang * line : line) <= height;
}

// The painter wraps where the lines measured here end: its own wrapping,
// measured on another device, could break a line earlier and need a line
// more than the cell holds.
void TextFitter::breakLines(PageItem &item, const QString &text, const FontSpec &font)
{
    if (!item.style.wrap || item.style.boldTags || item.text.contains(kTotalPagesMark)) return;
    if (const std::optional<QStringList> wrapped = lines(item, text, font);
        wrapped && wrapped->size() > text.count(u'\n') + 1)
        item.text = wrapped->join(u'\n');
}

double TextFitter::wantedHeight(const PageItem &item)
{
    if (!item.style.wrap || item.style.lines < 2 || item.text.isEmpty() || !qGuiApp) return item.rect.height();
    const QString text = measuredText(item);
    const FontSpec &font = item.style.font;
    const std::optional<QStringList> wrapped = lines(item, text, font);
    // A word wider than the cell: the most lines, and the fitting shrinks it.
    const qsizetype n = std::min<qsizetype>(wrapped ? wrapped->size() : item.style.lines, item.style.lines);
    if (n < 2) return item.rect.height();
    const double line = lineHeight(font);
    return std::max(item.rect.height(), n * line * kSafety + kBlockOverhang * line + kGrownRoom);
}

bool TextFitter::fit(PageItem &item)
{
    if (item.text.isEmpty() || !qGuiApp) return true;
    const QString text = measuredText(item);
    FontSpec font = item.style.font;
    if (fits(item, text, font)) {
        breakLines(item, text, font);
        return true;
    }
    const double floor = floorSize(font.size);
    // The widest line sets the first guess; then down in small steps.
    double size = font.size;
    double widest = 0;
    for (const QString &line : text.split(u'\n')) widest = std::max(widest, textWidth(font, line));
    const double width = item.rect.width() - 2 * kPadding;
    if (!item.style.wrap && widest > width && width > 0) size = std::floor(font.size * width / widest * 10) / 10;
    for (size = std::min(size, font.size); size >= floor - 1e-9; size -= 0.1) {
        font.size = std::round(size * 10) / 10;
        if (fits(item, text, font)) {
            item.style.font.size = font.size;
            breakLines(item, text, font);
            return true;
        }
    }
    // A figure is never shortened: a cut number reads as another number.
    const int type = item.value.typeId();
    const bool figure = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                        type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (!item.style.elide || item.style.boldTags || figure) return false;
    font.size = std::round(floor * 10) / 10;
    item.style.font.size = font.size;
    item.text = elided(item, text, font);
    return true;
}

QString TextFitter::elided(const PageItem &item, const QString &text, const FontSpec &font)
{
    const double width = item.rect.width() - 2 * kPadding;
    // As many lines as fits() lets a cell hold.
    const double line1 = lineHeight(font);
    int maxLines = 1;
    while ((maxLines + 1) * line1 * kSafety + kBlockOverhang * line1 <= item.rect.height() + 0.01) ++maxLines;
    // The lines as they wrap (or the first line only), the last one cut.
    QStringList lines;
    QString line;
    QStringList words = item.style.wrap ? text.simplified().split(u' ') : QStringList{text.section(u'\n', 0, 0)};
    if (item.style.wrap) {
        // A word wider than the cell breaks where the cell ends, so that
        // no line but the last, which gets the "…", runs past it.
        QStringList pieces;
        for (QString word : std::as_const(words)) {
            while (word.size() > 1 && textWidth(font, word) > width) {
                int fit = 1;
                while (fit < word.size() && textWidth(font, word.left(fit + 1)) <= width) ++fit;
                pieces << word.left(fit);
                word = word.mid(fit);
            }
            pieces << word;
        }
        words = pieces;
    }
    for (const QString &word : std::as_const(words)) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || textWidth(font, joined) <= width) {
            line = joined;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    bool cut = lines.size() > maxLines;
    while (lines.size() > maxLines) lines.removeLast();
    if (cut || textWidth(font, lines.last()) > width) {
        QString &last = lines.last();
        const QString mark = QStringLiteral("…");
        while (!last.isEmpty() && textWidth(font, last + mark) > width) last.chop(1);
        last = last.trimmed() + mark;
    }
    return lines.join(u'\n');
}

}  // namespace report
