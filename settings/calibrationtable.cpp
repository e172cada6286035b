#include "settings/calibrationtable.h"

#include <QLocale>

#include <cmath>

int LineOfLevel(double Level) { return int(std::floor(Level / 10)); }

QString FormatVolume(double Volume)
{
    return QLocale().toString(qint64(std::llround(Volume))).rightJustified(7, QLatin1Char(' '));
}

QStringList CalibrationLines(int TotalHeight, const QVector<TCalibrationRow> &Rows)
{
    int count = LineOfLevel(qMax(TotalHeight, 0)) + 1;
    for (const TCalibrationRow &row : Rows)
        if (row.Level >= 0 && std::fmod(row.Level, 10) == 0) count = qMax(count, LineOfLevel(row.Level) + 1);
    QStringList lines(count, QStringLiteral(" "));
    for (const TCalibrationRow &row : Rows)
        if (row.Level >= 0 && std::fmod(row.Level, 10) == 0) lines[LineOfLevel(row.Level)] = FormatVolume(row.Volume);
    return lines;
}

bool ParseVolume(const QString &Line, std::optional<qint64> &Volume)
{
    // What the line shows must read back, whatever separator the system
    // groups digits with (a blank, a non-breaking or narrow one, or another
    // character).
    QString text;
    const QString group = QLocale().groupSeparator();
    for (const QChar c : Line)
        if (!c.isSpace() && c != QChar(0xA0) && c != QChar(0x202F) && !group.contains(c)) text += c;
    Volume.reset();
    if (text.isEmpty()) return true;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok) Volume = value;
    return ok;
}

QVector<TCalibrationRow> TCalibrationCheck::Rows() const
{
    QVector<TCalibrationRow> rows;
    if (ErrorLine >= 0) return rows;
    // A line whose value is 0 stores nothing, like a blank one: a 0 can
    // stand after line 0 only when that line is negative.
    for (int i = 0; i < Values.size(); ++i)
        if (i == 0 || Values[i].value_or(0) != 0) rows.append({double(i) * 10, double(Values[i].value_or(0))});
    return rows;
}

TCalibrationCheck CheckCalibration(const QStringList &Lines, int LineCount)
{
    TCalibrationCheck check;
    check.Values.resize(LineCount);
    // A blank first line counts as volume 0 for the lines above it.
    qint64 previous = 0;
    for (int i = 0; i < LineCount; ++i) {
        std::optional<qint64> value;
        // -1 is what a line that reads as no number gives, so it is refused
        // as a value too, wherever it stands.
        if (!ParseVolume(i < Lines.size() ? Lines[i] : QString(), value) || value == qint64(-1)) {
            check.ErrorLine = i;
            check.Error = QStringLiteral("Ошибка ввода");
            break;
        }
        if (!value) continue;
        if (i > 0 && *value <= previous) {
            check.ErrorLine = i;
            check.Error = QStringLiteral("Значение должно быть больше предыдущего");
            break;
        }
        previous = *value;
        check.Values[i] = value;
    }
    if (check.ErrorLine >= 0) check.Values.fill(std::nullopt);
    return check;
}
