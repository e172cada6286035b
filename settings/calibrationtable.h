#pragma once

// The gauge table of one tank as the calibration editor shows it: one line
// of text per 10 mm of level from 0 up, each holding the volume of its level
// or nothing when that level has no row.

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct TCalibrationRow {
    double Level = 0;   // mm
    double Volume = 0;  // litres
};

int LineOfLevel(double Level);

// The editor's lines: enough for the tank's height and for every stored row
// above it (a tank whose height was lowered keeps its table), each a single
// blank or the volume with the system's digit grouping, right-aligned in 7
// characters. Rows at a level that is no multiple of 10 have no line.
QStringList CalibrationLines(int TotalHeight, const QVector<TCalibrationRow> &Rows);

// A volume as a line shows it.
QString FormatVolume(double Volume);

// Reads a line back: blanks, non-breaking spaces and the system's group
// separator go; nothing left is no value (true with an empty result), a
// whole number is the value, anything else false.
bool ParseVolume(const QString &Line, std::optional<qint64> &Volume);

struct TCalibrationCheck {
    int ErrorLine = -1;  // -1: the table is sound
    QString Error;
    // One entry per line; blank lines have none.
    QVector<std::optional<qint64>> Values;
    // The rows to store (none for a faulty table): every line whose value
    // is not 0, and level 0 always (0 when its line is blank).
    QVector<TCalibrationRow> Rows() const;
};

// Checks the first LineCount lines (missing ones count as blank, further
// ones are ignored): every value must be a whole number other than -1 and
// every one after the first must exceed the last one above it. Stops at the
// first fault.
TCalibrationCheck CheckCalibration(const QStringList &Lines, int LineCount);
