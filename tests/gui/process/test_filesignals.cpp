// Every kind of file the program reads, put in its place as what it cannot
// read (a named pipe, a socket, a terminal, a folder, a link loop, a file it
// may not read, an empty one, one far too large), in the built program: at
// the start or when the operator at the desk prints, exports, imports or
// opens a sale document. The program says so in a box (a file refused at
// the start in its log too), never hangs on the file, and ends with status
// 0 within 5 s of SIGTERM sent while that box is up.
//
// The suite runs the named pipe and one other case for each kind, each case
// for some kind;
// FUELCARDS_FILESIGNAL_ALL=1 (scripts/file-signals) runs every case for
// every kind.

#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/support/badfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using badfiles::Bad;

// Status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;

struct Kind {
    const char *name;
    // Where it stands: in the data folder, or beside it ("../").
    const char *file;
    // What the operator at the desk does; "none": the start alone reads it.
    const char *action;
    // What an empty file gives in the box; nullptr: it is taken, no box.
    const char *empty;
    // The start gives the file its owner's rights to read and write (it
    // holds the database's password): one its owner may not read is read.
    bool madeReadable = false;
};

const Kind kKinds[] = {
    {"Config", "config.ini", "none", nullptr, true},
    {"Desktop", "desktop.ini", "none", nullptr},
    {"PageFile", "perspectives/RU/default/frPageIncome.ini", "none", nullptr},
    {"LanguageFile", "perspectives/RU/strings.txt", "none", nullptr},
    {"LanguageTexts", "perspectives/RU/rcstrings.txt", "none", nullptr},
    {"ReportTexts", "perspectives/RU/fastreport.frc", "none", nullptr},
    {"Devices", "devices.xml", "none", "XML: документ оборван"},
    {"CardReaderTexts", "cardreader.msg", "none", nullptr},
    {"ReportTemplate", "perspectives/RU/default/cards.fr3", "print", "Ошибка в шаблоне отчета"},
    {"WorkbookTemplate", "perspectives/RU/default/cards.xlsx", "export", "поврежден или не является книгой Excel"},
    {"ImportWorkbook", "../book.xlsx", "import", "поврежден или не является книгой Excel"},
    {"StoredDocument", "docs/nakl/nakl-sale0.fr3", "sale", "Ошибка в шаблоне отчета"},
};

struct Run {
    const Kind *kind;
    badfiles::Case bad;
};
void PrintTo(const Run &r, std::ostream *os) { *os << r.kind->name << "_" << r.bad.name; }

std::vector<Run> Runs()
{
    const bool all = qEnvironmentVariableIntValue("FUELCARDS_FILESIGNAL_ALL") != 0;
    const std::vector<badfiles::Case> &cases = badfiles::all();
    std::vector<Run> runs;
    // The named pipe, which held the program for good, for every kind; one
    // other case in turn, so that each comes for some kind.
    for (size_t k = 0; k < std::size(kKinds); ++k)
        for (size_t c = 0; c < cases.size(); ++c)
            if (all || cases[c].bad == Bad::Fifo || c == 1 + k % (cases.size() - 1))
                runs.push_back({&kKinds[k], cases[c]});
    return runs;
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class FileSignal : public ::testing::TestWithParam<Run> {};

TEST_P(FileSignal, SaysSoAndEndsWithinFiveSecondsOfSigterm)
{
    const Kind &kind = *GetParam().kind;
    const Bad bad = GetParam().bad.bad;
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    if (QLatin1String(kind.name) == QLatin1String("CardReaderTexts")) {
        // The card reader is made, on a port that leads nowhere.
        ASSERT_TRUE(Write(data + "/config.ini", "[ports]\r\ncom2=/nonexistent/reader\r\n"));
        ASSERT_TRUE(Write(data + "/devices.xml", "<devices><cardreader enabled=\"1\" conn=\"COM2\"/></devices>"));
    }
    const QString path = QDir::cleanPath(data + QLatin1Char('/') + QLatin1String(kind.file));
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(badfiles::make(bad, path));
    const QString cause = bad == Bad::Empty ? QString::fromUtf8(kind.empty ? kind.empty : "")
                          : bad == Bad::Unreadable && kind.madeReadable ? QString()
                                                                        : badfiles::cause(bad);
    const bool atStart = QLatin1String(kind.action) == QLatin1String("none");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("FUELCARDS_DESK_ACTION"), QLatin1String(kind.action));
    env.insert(QStringLiteral("FUELCARDS_IMPORT_FILE"), path);
    env.insert(QStringLiteral("FUELCARDS_DESK_SAVE_AS"), tmp.filePath(QStringLiteral("export.xlsx")));
    program.setProcessEnvironment(env);
    // Run as root, the program could read any file.
    if (bad == Bad::Unreadable) program.setChildProcessModifier(badfiles::withoutReadOverride());
    program.start(QStringLiteral(DESK), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted(30000));
    const qint64 pid = program.processId();

    // Until the box is up (or, for a file taken as it is, the window works
    // on its database) and the program waits in that loop.
    QByteArray said, logged;
    const QString db = QFileInfo(data + "/db.fdb").canonicalFilePath();
    const auto boxSaid = [&] {
        for (const QByteArray &line : said.split('\n'))
            if (line.startsWith("box ") && QString::fromUtf8(line).contains(cause)) return true;
        return false;
    };
    const auto up = [&] {
        if (!cause.isEmpty()) return boxSaid();
        return processprobe::HasFileOpen(pid, db) && (atStart || said.contains("acting"));
    };
    const QDeadlineTimer limit(120000);
    while (!limit.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        said += program.readAllStandardOutput();
        logged += program.readAllStandardError();
        if (up() && processprobe::Idle(pid)) break;
    }
    ASSERT_EQ(program.state(), QProcess::Running) << said.toStdString() << logged.toStdString();
    ASSERT_FALSE(limit.hasExpired()) << said.toStdString() << logged.toStdString();

    const int endMs = processprobe::EndWithin(program, kEndLimitMs);
    said += program.readAllStandardOutput();
    logged += program.readAllStandardError();
    ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << logged.toStdString();
    std::cout << kind.name << ", " << GetParam().bad.name << ": ended " << endMs << " ms after the signal\n";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << logged.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << logged.toStdString();
    if (cause.isEmpty()) return;
    // The box names the file; one refused at the start is in the log too,
    // as an unattended desk's box may never be read.
    bool named = false;
    for (const QByteArray &line : said.split('\n'))
        if (line.startsWith("box ") && QString::fromUtf8(line).contains(cause))
            named = named || QString::fromUtf8(line).contains(path);
    EXPECT_TRUE(named) << said.toStdString();
    if (atStart) {
        const QString log = QString::fromUtf8(logged);
        EXPECT_TRUE(log.contains(path) && log.contains(cause)) << logged.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileSignal, ::testing::ValuesIn(Runs()), [](const auto &info) {
    return std::string(info.param.kind->name) + "_" + info.param.bad.name;
});

}  // namespace
