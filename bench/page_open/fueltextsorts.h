#pragma once

#include <QString>

// The fuel issue and receipt pages over 1,000,000 rows each, made once in
// the database at `path` beside its card transactions: the first screen in
// date order, then after a click on each text title (the driver,
// the receipt's waybill number and supplier), each way (best of three),
// over the whole journal, over a month and over a day. Prints one line per sort with
// the plan its select ran with; returns the slowest text sort over the
// first screen in date order of the same page and period.
double FuelTextSorts(const QString &path);
