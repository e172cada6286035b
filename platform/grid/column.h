#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

namespace grid {

// What a column shows under its values.
enum class FooterKind {
    None,
    Count,  // number of rows
    Sum,    // sum of the column's field
    Text,   // the fixed footerText
};

// The arrow in a column's title. Down is descending, Up ascending.
enum class SortMarker { None, Down, Up };

// One column of a grid: which field it shows and how. A page describes its
// grid as a list of these; the model and the grid read nothing else.
struct Column {
    QString field;          // the data set's field (name as the select gives it)
    QString title;          // "|" separates title levels, top first: "Карта|№"
    QString displayFormat;  // see formatValue(); empty: the value's plain text
    int width = 64;         // pixels
    bool visible = true;
    // Alignment of the values; 0 means by type (numbers right, others left).
    Qt::Alignment alignment = {};

    FooterKind footerKind = FooterKind::None;
    QString footerFormat;  // format of the count or sum: "Записей:  0", ",0"
    QString footerText;    // for FooterKind::Text

    bool titleButton = false;  // a click on the title asks to sort
    SortMarker sortMarker = SortMarker::None;

    // The title's levels: "A|B|C" gives {"A", "B", "C"}; an empty title one
    // empty level.
    QStringList titleLevels() const { return title.split(QLatin1Char('|')); }

    // Builders for describing columns in one expression.
    Column &withFormat(const QString &f)
    {
        displayFormat = f;
        return *this;
    }
    Column &withFooter(FooterKind kind, const QString &format = {}, const QString &text = {})
    {
        footerKind = kind;
        footerFormat = format;
        footerText = text;
        return *this;
    }
    Column &sortable(SortMarker marker = SortMarker::None)
    {
        titleButton = true;
        sortMarker = marker;
        return *this;
    }
    Column &hidden()
    {
        visible = false;
        return *this;
    }
};

inline Column makeColumn(const QString &field, const QString &title, int width = 64)
{
    Column c;
    c.field = field;
    c.title = title;
    c.width = width;
    return c;
}

}  // namespace grid
