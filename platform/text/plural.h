#pragma once

#include <QString>

// Russian nouns take one of three forms after a number: the form for 1
// (also 21, 31, 101 — "запись"), for 2 to 4 (also 22–24 — "записи") and
// for the rest, 11 to 14 among them ("записей"). Every count written in
// Russian text goes through here.
namespace plural {

// The noun's form that goes with n.
QString russian(qint64 n, const QString &one, const QString &few, const QString &many);

// n and the noun's form: "1 запись", "12 записей", "22 записи".
QString russianCount(qint64 n, const QString &one, const QString &few, const QString &many);

}  // namespace plural
