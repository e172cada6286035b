/*
 * Loads the detail.fr3 fixture and binds it to in-memory sales rows for three organizations,
 * adding up each organization's volume and money as the rows are made so tests can compare the
 * report's totals with them. The hook answers a report dialog's variables from the struct's
 * fields, and pageTexts lists a built page's texts with the total page count filled in.
 */
#pragma once

#include "platform/report/listrows.h"
#include "platform/report/report.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <memory>

// The detailed issue report of the fixture template over a few sales of
// three organizations, with the variables a report dialog answers.
struct DetailReport {
    static inline const QStringList kOrgs = {QStringLiteral("ООО «Альфа»"), QStringLiteral("Бета & Ко"),
                                             QStringLiteral("Гамма")};

    explicit DetailReport(int rowsPerOrg = 25)
    {
        report.loadFromFile(QStringLiteral(REPORT_FIXTURES "/detail.fr3"));
        std::vector<QVariantList> data;
        for (int o = 0; o < kOrgs.size(); ++o)
            for (int k = 0; k < rowsPerOrg; ++k) {
                // For o = 1 and k = 2: volume 12, price 53.3, money 639.6.
                const double volume = 10 + k * 0.5 + o;
                const double price = 52.3 + o;
                // Money is rounded to cents before it is added, so the totals are sums of the
                // values the rows show.
                const double money = std::round(volume * price * 100) / 100;
                volumes[o] += volume;
                moneys[o] += money;
                // The day 1 + k % 28 stays within March even for more than 28 rows, and k % 60
                // keeps the minute valid.
                data.push_back({kOrgs[o], QDateTime(QDate(2026, 3, 1 + k % 28), QTime(8, k % 60)),
                                QStringLiteral("%1-%2").arg(o + 1).arg(1000 + k), QStringLiteral("АИ-95"), volume,
                                price, money});
            }
        rows = std::make_unique<report::ListRows>(
            QStringList{"OrgName", "Date", "CardNo", "FuelName", "Volume", "Price", "Money"}, std::move(data));
        // The report gets a plain pointer, and the rows stay owned by `rows` for the struct's
        // lifetime.
        report.bindDataSet(QStringLiteral("tbl"), rows.get());
    }

    // The hook of a report dialog's run.
    report::Report::ValueHook hook()
    {
        // Captures this and reads the fields at call time, so a test can change them before
        // running; the hook must not outlive the struct, and any other name leaves its value
        // untouched.
        return [this](const QString &name, QVariant &value) {
            if (name == u"flt_range")
                value = QStringLiteral("01.03.26 00:00 - 31.03.26 23:59");
            else if (name == u"showTotals")
                value = showTotals;
            else if (name == u"group")
                value = group;
            else if (name == u"owner")
                value = owner;
            else if (name == u"filter")
                value = filter;
        };
    }

    double totalMoney() const { return moneys[0] + moneys[1] + moneys[2]; }

    report::Report report;
    std::unique_ptr<report::ListRows> rows;
    double volumes[3] = {0, 0, 0};
    double moneys[3] = {0, 0, 0};
    QString showTotals = QStringLiteral("1");
    QString group = QStringLiteral("1");
    QString owner = QStringLiteral("ИП Петров");
    // The page's filter line: values in bold, typed by the operator.
    QString filter = QStringLiteral("Владелец: <b>Иванов <i>&</i></b>; Карта: <b>12</b>");
};

// Every text of the built pages, page by page.
inline QStringList pageTexts(report::Run &run, int page)
{
    QStringList out;
    // Each item's text gets the run's page count put in through withTotalPages.
    for (const report::PageItem &i : run.pages().page(page).items)
        out << report::withTotalPages(i.text, run.pages().count());
    return out;
}
