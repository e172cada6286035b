// A grouped report of sales to PDF through our engine, beside what a Qt
// developer would write without it: the same rows, group headers and sums
// as an HTML table in a QTextDocument, printed by QPdfWriter on the same
// page; and the peak memory of ours at 10,000 and 100,000 rows. Each run is
// a process of its own, so its time and peak memory are its alone. Run by
// hand:
//   build/bench/report/bench_report
// Last line: "ratio: X" (our time / the text document's time at 10,000 rows).
#include "platform/report/report.h"
#include "tests/unit/report/salesrows.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

struct ChildResult {
    double seconds = -1;
    long peakKb = 0;
};

// Runs `work` in a child process with a GUI application of its own; its
// time (from the application's start) and peak memory.
ChildResult inChild(const std::function<void()> &work)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        int argc = 1;
        char name[] = "bench_report";
        char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.elapsed() / 1000.0;
        if (write(pipeFd[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
        _exit(0);
    }
    close(pipeFd[1]);
    ChildResult result;
    if (read(pipeFd[0], &result.seconds, sizeof result.seconds) != sizeof result.seconds) result.seconds = -1;
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakKb = usage.ru_maxrss;
    return result;
}

void ours(qint64 rows, const QString &pdf)
{
    report::Report r;
    r.loadFromFile(QStringLiteral(BENCH_TEMPLATE));
    SalesRows source(rows);
    r.bindDataSet(QStringLiteral("tbl"), &source);
    r.setValueHook([](const QString &name, QVariant &value) {
        if (name == u"showTotals")
            value = 1;
        else if (name == u"flt_range")
            value = QStringLiteral("01.01.2026 - 31.12.2026");
    });
    r.exportTo(report::ExportFormat::Pdf, pdf);
}

// The same report as a Qt developer would make it without a report engine:
// the rows with a header line per organization and its sums below, as one
// HTML table, laid out and paginated by QTextDocument.
QString html(qint64 count)
{
    const QLocale ru(QLocale::Russian);
    QString out;
    QTextStream s(&out);
    s << "<h2 align=\"center\">Детальный отчет по отгрузке</h2><p align=\"center\">Период: 01.01.2026 - 31.12.2026</p>"
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
         "<thead><tr><th>Дата</th><th>Карта</th><th>Топливо</th><th>Объем, л</th><th>Цена</th><th>Сумма</th></tr></thead>\n";
    SalesRows rows(count);
    QString org;
    double volume = 0, money = 0, allVolume = 0, allMoney = 0;
    qint64 ops = 0;
    auto footer = [&] {
        s << "<tr><td colspan=\"3\"><b>Итого по " << org.toHtmlEscaped() << " (операций: " << ops
          << ")</b></td><td align=\"right\"><b>" << ru.toString(volume, 'f', 2)
          << "</b></td><td></td><td align=\"right\"><b>" << ru.toString(money, 'f', 2) << "</b></td></tr>\n";
    };
    while (rows.next()) {
        const QString o = rows.value("OrgName").toString();
        if (o != org) {
            if (!org.isEmpty()) footer();
            org = o;
            volume = money = 0;
            ops = 0;
            s << "<tr><td colspan=\"6\"><b>Организация: " << o.toHtmlEscaped() << "</b></td></tr>\n";
        }
        const double v = rows.value("Volume").toDouble(), m = rows.value("Money").toDouble();
        volume += v;
        money += m;
        allVolume += v;
        allMoney += m;
        ++ops;
        s << "<tr><td>" << rows.value("Date").toDateTime().toString("dd.MM.yyyy hh:mm") << "</td><td>"
          << rows.value("CardNo").toString().toHtmlEscaped() << "</td><td>"
          << rows.value("FuelName").toString().toHtmlEscaped() << "</td><td align=\"right\">" << ru.toString(v, 'f', 2)
          << "</td><td align=\"right\">" << ru.toString(rows.value("Price").toDouble(), 'f', 2)
          << "</td><td align=\"right\">" << ru.toString(m, 'f', 2) << "</td></tr>\n";
    }
    if (!org.isEmpty()) footer();
    s << "<tr><td colspan=\"3\"><b>Всего по таблице (" << count << " строк)</b></td><td align=\"right\"><b>"
      << ru.toString(allVolume, 'f', 2) << "</b></td><td></td><td align=\"right\"><b>" << ru.toString(allMoney, 'f', 2)
      << "</b></td></tr></table>\n";
    return out;
}

void stock(qint64 rows, const QString &pdf)
{
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 10, 10, 10),
                                     QPageLayout::Millimeter));
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    doc.setHtml(html(rows));
    doc.print(&writer);
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const ChildResult small = inChild([&] { ours(10000, dir.filePath("ours_10000.pdf")); });
    std::printf("ours 10000 rows: %.2f s, peak RSS %.1f MB\n", small.seconds, small.peakKb / 1024.0);
    const ChildResult large = inChild([&] { ours(100000, dir.filePath("ours_100000.pdf")); });
    std::printf("ours 100000 rows: %.2f s, peak RSS %.1f MB\n", large.seconds, large.peakKb / 1024.0);
    std::printf("memory 100000 / 10000 rows: %.2f (target under 2)\n", double(large.peakKb) / small.peakKb);
    const ChildResult peer = inChild([&] { stock(10000, dir.filePath("stock_10000.pdf")); });
    std::printf("QTextDocument + QPdfWriter 10000 rows: %.2f s, peak RSS %.1f MB\n", peer.seconds,
                peer.peakKb / 1024.0);
    if (peer.seconds <= 0 || small.seconds < 0) {
        std::printf("ratio: n/a\n");
        return 1;
    }
    std::printf("ratio: %.3f\n", small.seconds / peer.seconds);
    return 0;
}
