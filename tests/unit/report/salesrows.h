#pragma once

#include "platform/report/rowsource.h"

#include <QDateTime>

// Any number of sales, made up row by row as they are read, in groups of
// `perOrg` rows per organization: a data set of any length that itself
// takes no memory.
class SalesRows : public report::RowSource {
public:
    explicit SalesRows(qint64 count, int perOrg = 50) : count_(count), perOrg_(perOrg) {}

    QStringList fields() const override
    {
        return {"OrgName", "Date", "CardNo", "FuelName", "Volume", "Price", "Money"};
    }
    void rewind() override { row_ = -1; }
    bool next() override { return ++row_ < count_; }
    qint64 sizeHint() const override { return count_; }
    QVariant value(const QString &field) const override
    {
        const qint64 org = row_ / perOrg_;
        const double volume = 5 + (row_ % 17) * 2.5;
        const double price = 50 + (org % 5);
        if (field == u"OrgName") return QStringLiteral("Организация %1").arg(org + 1, 5, 10, QChar(u'0'));
        if (field == u"Date") return QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(row_ * 97);
        if (field == u"CardNo") return QStringLiteral("%1").arg(100000 + row_ % 9973);
        if (field == u"FuelName") return row_ % 3 ? QStringLiteral("АИ-95") : QStringLiteral("ДТ");
        if (field == u"Volume") return volume;
        if (field == u"Price") return price;
        if (field == u"Money") return volume * price;
        return {};
    }

private:
    qint64 count_, perOrg_, row_ = -1;
};
