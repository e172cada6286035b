#pragma once

#include "platform/report/page.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace report {

// A value that no allowed means could fit into its cell: the band it is
// in, the text the template gives for it, the page it is on (1-based).
struct Overflow {
    BandKind band = BandKind::Data;
    QString field;
    int page = 0;
};

// The name the operator knows a band kind by ("Данные").
QString bandName(BandKind kind);

// Makes a placed text fit its cell the way a person filling the paper
// would: a text that is too wide or too tall gets a smaller font, down to
// a floor; a text whose object wraps is measured wrapped. A value that
// still does not fit is left as it is and the caller reports it.
//
// Measured in millimetres at a fine resolution with hinting off, the way
// the page painter draws, so what fits here fits on paper and on screen.
class TextFitter {
public:
    TextFitter();
    ~TextFitter();
    TextFitter(const TextFitter &) = delete;
    TextFitter &operator=(const TextFitter &) = delete;

    // The smallest size a font of `size` points may shrink to.
    static double floorSize(double size);
    // The space the painter leaves on each side of a text, mm.
    static constexpr double kPadding = 0.8;

    // Shrinks `item`'s font where that makes it fit, or, where its object
    // allows it, ends it in "…" at the floor; false when it cannot fit.
    bool fit(PageItem &item);

    // The height a wrapped text that may make its band taller
    // (TextStyle::lines) wants: its lines at its own font, at most that
    // many, never less than its cell's height.
    double wantedHeight(const PageItem &item);

    // Width of a one-line text in a font, mm.
    double textWidth(const FontSpec &font, const QString &text);
    double lineHeight(const FontSpec &font);

private:
    struct Metrics;
    Metrics &metrics(const FontSpec &font);
    // The lines a text takes in its cell, wrapped where its object wraps;
    // none when it cannot fit the width.
    std::optional<QStringList> lines(const PageItem &item, const QString &text, const FontSpec &font);
    bool fits(const PageItem &item, const QString &text, const FontSpec &font);
    void breakLines(PageItem &item, const QString &text, const FontSpec &font);
    QString elided(const PageItem &item, const QString &text, const FontSpec &font);

    QHash<QString, std::shared_ptr<Metrics>> cache_;
};

// The font a page item is painted with.
QFont paintFont(const FontSpec &spec);

}  // namespace report
