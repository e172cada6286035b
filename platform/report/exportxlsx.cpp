#include "platform/base/exception.h"
#include "platform/report/export.h"
#include "platform/report/pagestore.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <xlsxwriter.h>

#include <cmath>
#include <map>

namespace report {

namespace {

// Left edges closer than this fall into one column.
constexpr double kColumnSnap = 1.0;  // mm

double snap(double v, double step) { return std::round(v / step) * step; }

bool isNumber(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::LongLong:
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant &v) {
    const int t = v.metaType().id();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

// The spreadsheet number format for one of our display formats.
QString numberFormat(const QVariant &value, const QString &format) {
    if (isDate(value)) {
        if (format.startsWith(u"d:")) {
            QString f = format.mid(2);
            return f.replace(QStringLiteral("MM"), QStringLiteral("mm"));
        }
        const bool hasTime = value.metaType().id() == QMetaType::QDateTime && value.toDateTime().time() != QTime(0, 0);
        return hasTime ? QStringLiteral("dd.mm.yyyy hh:mm") : QStringLiteral("dd.mm.yyyy");
    }
    if (format.size() >= 2 && (format[0] == u'n' || format[0] == u'f')) {
        const int decimals = format.mid(1).toInt();
        QString f = format[0] == u'n' ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (decimals > 0) f += u'.' + QString(decimals, u'0');
        return f;
    }
    return {};
}

class Formats {
public:
    explicit Formats(lxw_workbook *wb) : wb_(wb) {}

    lxw_format *get(const PageItem &item, const QString &numFormat) {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                .arg(item.font.family).arg(item.font.size).arg(item.font.bold).arg(item.font.italic)
                                .arg(int(item.align)).arg(item.frame.any()).arg(numFormat) + (item.wrap ? QStringLiteral("w") : QString());
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        lxw_format *f = workbook_add_format(wb_);
        format_set_font_name(f, item.font.family.toUtf8().constData());
        format_set_font_size(f, item.font.size);
        if (item.font.bold) format_set_bold(f);
        if (item.font.italic) format_set_italic(f);
        if (item.align == Align::Right) format_set_align(f, LXW_ALIGN_RIGHT);
        if (item.align == Align::Center) format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (item.wrap) format_set_text_wrap(f);
        if (item.frame.any()) format_set_border(f, LXW_BORDER_THIN);
        if (!numFormat.isEmpty()) format_set_num_format(f, numFormat.toUtf8().constData());
        cache_.emplace(key, f);
        return f;
    }

private:
    lxw_workbook *wb_;
    std::map<QString, lxw_format *> cache_;
};

void check(lxw_error err, const QString &path) {
    if (err != LXW_NO_ERROR)
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
}

}  // namespace

void exportXlsx(const PageStore &pages, const QString &path) {
    // First pass: the columns, from the left edges of every text.
    QMap<double, double> columnWidth;  // left edge -> widest text starting there
    for (int n = 0; n < pages.count(); ++n)
        for (const PageItem &item : pages.page(n).items) {
            const double left = snap(item.rect.left(), kColumnSnap);
            columnWidth[left] = std::max(columnWidth.value(left), item.rect.width());
        }
    const QList<double> lefts = columnWidth.keys();

    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(path, probe.errorString()));
    probe.close();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray pathBytes = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(pathBytes.constData(), &options);
    if (!wb) throw Exception(QStringLiteral("Не удалось создать файл %1").arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Отчет");
    Formats formats(wb);

    for (int c = 0; c < lefts.size(); ++c) {
        const double next = c + 1 < lefts.size() ? lefts[c + 1] : lefts[c] + columnWidth[lefts[c]];
        // About 2 mm per character of the default font.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(2.0, (next - lefts[c]) / 2.0), nullptr);
    }

    QSet<QString> repeatedRowsSeen;
    lxw_row_t row = 0;
    for (int n = 0; n < pages.count(); ++n) {
        const Page page = pages.page(n);
        std::map<double, std::vector<const PageItem *>> lines;
        for (const PageItem &item : page.items) {
            if (item.band == BandKind::PageFooter) continue;
            lines[snap(item.rect.top(), 0.1)].push_back(&item);
        }
        for (auto &[top, items] : lines) {
            // Page and table headers that pages repeat go to the sheet once.
            const BandKind band = items.front()->band;
            if (band == BandKind::PageHeader || band == BandKind::Header) {
                QString signature;
                for (const PageItem *i : items) signature += i->text + u'\x1f';
                if (repeatedRowsSeen.contains(signature)) continue;
                repeatedRowsSeen.insert(signature);
            }
            double height = 0;
            for (const PageItem *i : items) height = std::max(height, i->rect.height());
            worksheet_set_row(ws, row, height * 72.0 / 25.4, nullptr);
            for (const PageItem *i : items) {
                const lxw_col_t col = lxw_col_t(lefts.indexOf(snap(i->rect.left(), kColumnSnap)));
                const QVariant &v = i->value;
                lxw_format *f = formats.get(*i, numberFormat(v, i->format));
                if (isNumber(v)) {
                    worksheet_write_number(ws, row, col, v.toDouble(), f);
                } else if (isDate(v)) {
                    const QDateTime dt = v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                   dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                    worksheet_write_datetime(ws, row, col, &d, f);
                } else {
                    const QString text = withTotalPages(i->text, pages.count());
                    if (!text.isEmpty()) worksheet_write_string(ws, row, col, text.toUtf8().constData(), f);
                    else if (i->frame.any()) worksheet_write_blank(ws, row, col, f);
                }
            }
            ++row;
        }
    }
    check(workbook_close(wb), path);
}

}  // namespace report
