#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class TSqlConditions;

namespace db {
class Transaction;
}
namespace Ui {
class frReportFilter;
}

// The card, organization, station and vehicle filters the issue reports
// share: their lists, their conditions (every value bound, never written
// into the statement) and the variables that print them.
class TfrReportFilter : public QWidget {
    Q_OBJECT

public:
    explicit TfrReportFilter(QWidget *parent = nullptr);
    ~TfrReportFilter() override;

    void FillLists(db::Transaction &tr);
    // Trims the typed texts (the controls then show them trimmed) and adds
    // a condition for each filter that is set: texts as patterns ignoring
    // case, without added wildcards.
    void BuildConditions(TSqlConditions &filter);
    // flt_card_no, flt_card_owner, flt_card_description, flt_org, flt_azs,
    // flt_auto; false for any other name.
    QVariant GetValue(const QString &name) const;

    std::unique_ptr<Ui::frReportFilter> ui;
};
