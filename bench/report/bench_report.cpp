// A grouped report of sales to PDF through our engine, beside LibreOffice
// headless converting the same rows (as an HTML table) to PDF; and the peak
// memory of ours at 10,000 and 100,000 rows. Run by hand:
//   build/bench/report/bench_report
// Last line: "ratio: X" (our time / LibreOffice's time). LibreOffice takes many
// minutes over a table of that size: the run is long.
#include "platform/report/report.h"
#include "tests/unit/report/salesrows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

struct ChildResult {
    double seconds = -1;
    long peakKb = 0;
};

// Builds the report over `rows` rows to PDF in a process of its own, so
// its peak memory is that run's alone.
ChildResult oursInChild(qint64 rows, const QString &pdf) {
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
        report::Report r;
        r.loadFromFile(QStringLiteral(BENCH_TEMPLATE));
        SalesRows source(rows);
        r.bindDataSet(QStringLiteral("tbl"), &source);
        r.exportTo(report::ExportFormat::Pdf, pdf);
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

QString html(qint64 count) {
    QString out;
    QTextStream s(&out);
    s << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Детальный отчет</title></head><body>"
         "<h1>Детальный отчет по отгрузке</h1><table border=\"1\" cellspacing=\"0\">"
         "<thead><tr><th>Дата</th><th>Карта</th><th>Топливо</th><th>Объем, л</th><th>Цена</th><th>Сумма</th></tr></thead><tbody>\n";
    SalesRows rows(count);
    QString org;
    double volume = 0, money = 0;
    auto footer = [&] {
        s << "<tr><td colspan=\"3\"><b>Итого по " << org << "</b></td><td align=\"right\"><b>" << QString::number(volume, 'f', 2)
          << "</b></td><td></td><td align=\"right\"><b>" << QString::number(money, 'f', 2) << "</b></td></tr>\n";
    };
    while (rows.next()) {
        const QString o = rows.value("OrgName").toString();
        if (o != org) {
            if (!org.isEmpty()) footer();
            org = o;
            volume = money = 0;
            s << "<tr><td colspan=\"6\"><b>Организация: " << o << "</b></td></tr>\n";
        }
        volume += rows.value("Volume").toDouble();
        money += rows.value("Money").toDouble();
        s << "<tr><td>" << rows.value("Date").toDateTime().toString("dd.MM.yyyy hh:mm") << "</td><td>" << rows.value("CardNo").toString()
          << "</td><td>" << rows.value("FuelName").toString() << "</td><td align=\"right\">"
          << QString::number(rows.value("Volume").toDouble(), 'f', 2) << "</td><td align=\"right\">"
          << QString::number(rows.value("Price").toDouble(), 'f', 2) << "</td><td align=\"right\">"
          << QString::number(rows.value("Money").toDouble(), 'f', 2) << "</td></tr>\n";
    }
    footer();
    s << "</tbody></table></body></html>\n";
    return out;
}

double libreOffice(const QString &htmlFile, const QString &outDir, const QString &profile) {
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                                        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                                        QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, htmlFile});
    if (!p.waitForFinished(1800000) || p.exitCode() != 0) return -1;
    return timer.elapsed() / 1000.0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const ChildResult small = oursInChild(10000, dir.filePath("ours_10000.pdf"));
    std::printf("ours 10000 rows: %.2f s, peak RSS %.1f MB\n", small.seconds, small.peakKb / 1024.0);
    const ChildResult large = oursInChild(100000, dir.filePath("ours_100000.pdf"));
    std::printf("ours 100000 rows: %.2f s, peak RSS %.1f MB\n", large.seconds, large.peakKb / 1024.0);
    std::printf("memory 100000 / 10000 rows: %.2f (target under 2)\n", double(large.peakKb) / small.peakKb);

    const QString htmlFile = dir.filePath("rows_10000.html");
    QFile f(htmlFile);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(html(10000).toUtf8());
    f.close();
    // A first conversion makes LibreOffice's profile, which is not what is measured.
    const QString warm = dir.filePath("warm.html");
    QFile w(warm);
    if (!w.open(QIODevice::WriteOnly)) return 1;
    w.write("<html><body><p>warm</p></body></html>");
    w.close();
    const QString profile = dir.filePath("lo-profile");
    libreOffice(warm, dir.path(), profile);
    const double lo = libreOffice(htmlFile, dir.path(), profile);
    std::printf("libreoffice 10000 rows (HTML table to PDF): %.2f s\n", lo);
    if (lo <= 0 || small.seconds < 0) {
        std::printf("ratio: n/a\n");
        return 1;
    }
    std::printf("ratio: %.3f\n", small.seconds / lo);
    return 0;
}
