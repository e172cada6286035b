#include "core/user.h"
#include "dictionaries/UfmImport.h"
#include "platform/base/leavablework.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/gui/pages/pagesfixture.h"
#include "tests/support/badfiles.h"
#include "tests/support/workbookparts.h"
#include "tests/unit/report/tools.h"
#include "ui_UfmImport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>

#include <sys/resource.h>

namespace {

class Import : public PagesTest {
protected:
    // A workbook written by openpyxl from [number, owner] rows (row 7 down).
    QString MakeXlsx(const QString &name, const QVector<QJsonArray> &rowList, const QStringList &shared = {})
    {
        QJsonArray rows;
        for (const QJsonArray &r : rowList) rows.append(r);
        const QString json = data_ + name + QStringLiteral(".json");
        QFile f(json);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"rows", rows}, {"shared", QJsonArray::fromStringList(shared)}}).toJson());
        f.close();
        const QString out = data_ + name + QStringLiteral(".xlsx");
        const ToolResult r =
            runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_CARDS_SCRIPT), out, json});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }
    static QByteArray Hash(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    // Runs the import of Path in the dialog; returns the messages shown.
    QStringList RunImport(const QString &path, TfmImport *dialog = nullptr)
    {
        std::unique_ptr<TfmImport> own;
        if (!dialog) {
            own = std::make_unique<TfmImport>();
            dialog = own.get();
        }
        dialogs_.messages.clear();
        Type(dialog->ui->eFileName, path);
        dialog->btnImportClick();
        return dialogs_.messageTexts();
    }
    // "CardNo=Owner" of every card, in number order.
    QStringList Cards()
    {
        db::Transaction tr(database_);
        QStringList cards;
        for (const db::Record &r : db::selectAll(
                 tr, QStringLiteral(R"(select "CardNo", "Owner" from "Card" where "CardId" > 0 order by "CardNo")")))
            cards << r.value(0).toString() + QLatin1Char('=') + r.value(1).toString();
        tr.commit();
        return cards;
    }
    static QVector<QJsonArray> SampleRows()
    {
        return {QJsonArray{123456, QStringLiteral("Иванов И.И.")},    // a number
                QJsonArray{QStringLiteral("00AB-12"), QJsonValue()},  // no owner
                QJsonArray{QStringLiteral("CAFE"), QStringLiteral("Петров")},
                QJsonArray{QStringLiteral("0777"), QStringLiteral("")},  // loses its owner
                QJsonArray{QStringLiteral("0778"), QStringLiteral("Новый владелец")},
                QJsonArray{987654321012LL, QStringLiteral("ООО \"Ромашка\" / Сидоров")}};
    }
    void ExistingCards()
    {
        Exec(QStringLiteral("set generator GEN_Card_Id to 100"));
        Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "Enabled", "OperId", "LimitType") )"
                            R"(values (1, '0777', 'Прежний', 0, 2, 3))"));
        Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner") values (2, '0778', 'Старый'))"));
    }
    const QStringList Expected{
        "00AB-12=",   "0777=", "0778=Новый владелец", "123456=Иванов И.И.", "987654321012=ООО \"Ромашка\" / Сидоров",
        "CAFE=Петров"};
};

TEST_F(Import, XlsxAndXlsFromRealToolsStoreCardsAndOwnersExactly)
{
    const QString xlsx = MakeXlsx(QStringLiteral("cards"), SampleRows(),
                                  {QStringLiteral("CAFE"), QStringLiteral("Петров"), QStringLiteral("0777")});
    QString log;
    const QString xls = sofficeConvert(xlsx, QStringLiteral("xls"), data_ + QStringLiteral("xls"), &log);
    ASSERT_FALSE(xls.isEmpty()) << log.toStdString();

    for (const QString &path : {xlsx, xls}) {
        SCOPED_TRACE(path.toStdString());
        Exec(QStringLiteral(R"(delete from "Card")"));
        ExistingCards();
        const QByteArray before = Hash(path);
        int refreshed = 0;
        TfmImport dialog;
        dialog.OnImported = [&] { ++refreshed; };
        EXPECT_EQ(RunImport(path, &dialog),
                  QStringList{"Успешно выполнено.\n\nДобавлено: 4 строки.\nОбновлено: 2 строки."});
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(Cards(), Expected);
        EXPECT_EQ(Hash(path), before);  // only read
        EXPECT_EQ(dialog.ui->pbProgress->value(), dialog.ui->pbProgress->maximum());
        // The existing card keeps its settings; new ones are born as the card window makes them.
        EXPECT_EQ(
            Value(QStringLiteral(
                      R"(select "Enabled" || '/' || "OperId" || '/' || "LimitType" from "Card" where "CardId" = 1)"))
                .toString(),
            QStringLiteral("0/2/3"));
        EXPECT_EQ(Value(QStringLiteral(
                            R"(select count(*) from "Card" where "CardId" > 100 and "Enabled" = 1 and "OperId" = 0 )"
                            R"(and "LimitType" = 1 and "Expire" = :e)")
                            .replace(QStringLiteral(":e"),
                                     QStringLiteral("'") +
                                         QDate::currentDate().addDays(365).toString(QStringLiteral("yyyy-MM-dd")) +
                                         QStringLiteral("'")))
                      .toInt(),
                  4);
    }
    dialogs_.handlers.push_back([&](QDialog &d) {
        Shot(d, QStringLiteral("import_window"));
        d.reject();
    });
    TfmImport shown;
    Type(shown.ui->eFileName, xlsx);
    Dialogs().exec(shown);
}

TEST_F(Import, AnInvalidNumberImportsNothingAndNamesItsRow)
{
    struct Case {
        QJsonValue bad;
        const char *shown;
    };
    const Case cases[] = {{QStringLiteral("12AG"), "12AG"},
                          {QStringLiteral("12345678901234567890A"), "12345678901234567890A"},
                          {QStringLiteral("   "), "   "},
                          {QStringLiteral("ab12"), "ab12"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        QVector<QJsonArray> rows;
        for (int i = 0; i < 8; ++i) rows.append(QJsonArray{QStringLiteral("10%1").arg(i), QStringLiteral("Владелец")});
        rows[5] = QJsonArray{c.bad, QStringLiteral("x")};  // row 12
        const QString path = MakeXlsx(QStringLiteral("bad"), rows);
        const QStringList messages = RunImport(path);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Строка 12:"))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.shown)));
        EXPECT_EQ(Cards(), QStringList{});
    }
}

TEST_F(Import, AFailingCardRollsBackTheWholeImport)
{
    ExistingCards();
    const QString path =
        MakeXlsx(QStringLiteral("locked"), {QJsonArray{QStringLiteral("A1"), QStringLiteral("Первый")},
                                            QJsonArray{QStringLiteral("0777"), QStringLiteral("Занят")},
                                            QJsonArray{QStringLiteral("A3"), QStringLiteral("Третий")}});
    // Another workstation holds the card 0777 changed and not committed.
    db::Transaction other(database_);
    db::Query(other, QStringLiteral(R"(update "Card" set "Owner" = 'Чужой' where "CardNo" = '0777')")).exec();
    const QStringList messages = RunImport(path);
    other.rollback();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Обновление карты 0777(id=1): "))) << messages[0].toStdString();
    EXPECT_EQ(Cards(), (QStringList{"0777=Прежний", "0778=Старый"}));

    // The same dialog again: only the second import's cards are committed.
    TfmImport dialog;
    const QString retry =
        MakeXlsx(QStringLiteral("retry"), {QJsonArray{QStringLiteral("B1"), QStringLiteral("Второй")}});
    EXPECT_EQ(RunImport(retry, &dialog),
              QStringList{"Успешно выполнено.\n\nДобавлено: 1 строка.\nОбновлено: 0 строк."});
    EXPECT_EQ(Cards(), (QStringList{"0777=Прежний", "0778=Старый", "B1=Второй"}));
}

// Without the dictionaries right, or with nobody logged in (a start-up
// that ended before the login): "Нет прав", nothing stored.
TEST_F(Import, NeedsAUserWithTheDictionariesRight)
{
    const QString path = MakeXlsx(QStringLiteral("one"), {QJsonArray{QStringLiteral("A1"), QStringLiteral("Кто-то")}});
    for (const bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "without the right" : "without a user");
        if (loggedIn)
            CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 0x3E);
        else
            CurrentUser.reset();
        EXPECT_EQ(RunImport(path), QStringList{QStringLiteral("Нет прав")});
        EXPECT_EQ(Cards(), QStringList{});
    }
}

// What is no workbook the program could read (a named pipe, a socket, a
// terminal, a folder, a link loop, a file it may not read, an empty one, one
// far too large) is refused at once with its cause and the file, and leaves
// no thread behind; "Отмена" then closes the dialog at once.
TEST_F(Import, WhatIsNoWorkbookIsRefusedAtOnceAndLeavesNoThread)
{
    for (const badfiles::Case &c : badfiles::all()) {
        SCOPED_TRACE(c.name);
        const QString path = data_ + QStringLiteral("book-%1.xlsx").arg(QLatin1String(c.name));
        ASSERT_TRUE(badfiles::make(c.bad, path));
        const int threads = badfiles::threadCount();
        const int works = LeavableWork::running();
        TfmImport dialog;
        dialog.show();
        QStringList messages;
        {
            const badfiles::WithoutReadOverride unprivileged;
            messages = RunImport(path, &dialog);
        }
        ASSERT_EQ(messages.size(), 1);
        const QString cause = c.bad == badfiles::Bad::Empty ? QStringLiteral("поврежден или не является книгой Excel")
                                                            : badfiles::cause(c.bad);
        EXPECT_TRUE(messages[0].contains(cause)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        if (c.bad != badfiles::Bad::Empty) {
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Не удалось открыть файл %1: ").arg(path)))
                << messages[0].toStdString();
        }
        EXPECT_EQ(LeavableWork::running(), works);
        EXPECT_TRUE(badfiles::threadsBackTo(threads));
        EXPECT_TRUE(dialog.ui->btnImport->isEnabled());
        dialog.ui->btnCancel->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Cards(), QStringList{});
    }
}

// The peak of the process's resident memory so far, in megabytes: it only
// grows, so a reader that blew up during a case shows in the figure after it.
long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Workbooks made by hand as a damaged file, a script library or an
// attacker may leave them: each gives its message and stores nothing, or
// imports what it holds, and none takes the process's memory past 500 MB
// more than it had. (Under AddressSanitizer the folder's CMakeLists keeps
// the sanitizer's quarantine of freed memory small for this test.)
TEST_F(Import, HostileWorkbooksGiveTheirMessageOrImportWithinBounds)
{
    const ToolResult made = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_HOSTILE_SCRIPT), data_});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // An .xls whose damaged texts once overran the BIFF reader's buffers.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/tests/unit/report/fixtures/damaged_texts.xls"),
                            data_ + QStringLiteral("damaged_texts.xls")));
    const char *damaged = "поврежден или не является книгой Excel";
    struct Case {
        const char *file;
        QStringList says;   // every piece in the one message shown
        QStringList cards;  // stored afterwards
    };
    const QStringList none;
    const QStringList two{"A1=Первый", "A2=Второй"};
    const Case cases[] = {
        {"ok.xlsx", {"Успешно выполнено.", "Добавлено: 2 строки."}, two},
        {"row0.xlsx", {damaged, "ячейка «B0» вне листа (строки 1–1048576, столбцы A–XFD)"}, none},
        {"row2p31.xlsx", {damaged, "«B2147483648» вне листа"}, none},
        {"row2p32.xlsx", {damaged, "«B4294967295» вне листа"}, none},
        {"rowhuge.xlsx", {damaged, "«B99999999999» вне листа"}, none},
        {"rowattr.xlsx", {damaged, "строка «2000000000» вне листа"}, none},
        {"row1e8.xlsx", {damaged, "строка «100000000» вне листа"}, none},
        {"column.xlsx", {damaged, "ячейка «XFE9» вне листа"}, none},
        {"lastrow.xlsx", {"Успешно выполнено.", "Добавлено: 2 строки."}, two},
        {"formula.xlsx", {"Строка 8: формула без значения (ячейка B8). Ничего не импортировано."}, none},
        {"dash.xlsx", {"Строка 9: недопустимый номер карты \"-\""}, none},
        {"emoji.xlsx",
         {"Строка 9: в имени владельца \"Иванов \U0001F600\" есть знак \"\U0001F600\" (U+1F600), который база "
          "данных не хранит"},
         none},
        {"long.xlsx", {"Успешно выполнено.", "Добавлено: 1 строка."}, {"A1=" + QString(30, u'Я')}},
        {"longcell.xlsx", {damaged, "в ячейке C9 текст длиннее 32767 знаков"}, none},
        {"bomb.xlsx",
         {"не прочитан: часть книги «xl/sharedStrings.xml» сжата более чем в 200 раз", "(zip-бомба)"},
         none},
        {"bombunused.xlsx", {"Успешно выполнено.", "Добавлено: 2 строки."}, two},
        {"damaged_texts.xls", {damaged, "ячейка B7 ссылается на строку «0», которой нет"}, none},
    };
    const long start = PeakRssMb();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Exec(QStringLiteral(R"(delete from "Card")"));
        const QString path = data_ + QString::fromUtf8(c.file);
        const QStringList messages = RunImport(path);
        ASSERT_EQ(messages.size(), 1);
        for (const QString &piece : c.says) EXPECT_TRUE(messages[0].contains(piece)) << messages[0].toStdString();
        // A failure names the file; so does a row's fault, beneath it.
        if (!messages[0].startsWith(QStringLiteral("Успешно"))) {
            EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        }
        EXPECT_EQ(Cards(), c.cards);
        EXPECT_LT(PeakRssMb() - start, 500);
    }
    std::printf("peak resident memory over the cases: %ld MB more than the %ld MB before\n", PeakRssMb() - start,
                start);
}

// A failure of the allocator in the import's handler is said with the file,
// never as a bare "std::bad_alloc", and the dialog lives on.
TEST_F(Import, AnAllocatorFailureIsSaidWithTheFile)
{
    const QString path = MakeXlsx(QStringLiteral("alloc"), {QJsonArray{QStringLiteral("A1"), QStringLiteral("x")}});
    TfmImport dialog;
    // The reloading of the pages after the commit is the handler's last step.
    dialog.OnImported = [] { throw std::bad_alloc(); };
    const QStringList messages = RunImport(path, &dialog);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Успешно выполнено.")));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Импорт из файла %1 не выполнен: не хватило памяти.").arg(path)))
        << messages[1].toStdString();
    EXPECT_TRUE(messages[1].endsWith(QStringLiteral("\n\nstd::bad_alloc"))) << messages[1].toStdString();
    EXPECT_TRUE(dialog.ui->btnImport->isEnabled());
}

// An empty B7: no card, the message counts none, and the pages are
// reloaded all the same.
TEST_F(Import, AnEmptyFirstCardCellImportsNoneAndSaysSo)
{
    const QString path = data_ + QStringLiteral("empty.xlsx");
    testsupport::writeOneSheetXlsx(path, testsupport::textSheetXml({{QString(), QStringLiteral("Владелец")}}, 7, 2));
    TfmImport dialog;
    int refreshed = 0;
    dialog.OnImported = [&] { ++refreshed; };
    EXPECT_EQ(RunImport(path, &dialog), QStringList{"Успешно выполнено.\n\nДобавлено: 0 строк.\nОбновлено: 0 строк."});
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Cards(), QStringList{});
}

// The owner cell is the owner, over a stored owner too; an empty cell (or
// one of blanks) stores NULL. A number twice in the sheet: the second row
// finds the card the first one made.
TEST_F(Import, TheOwnerCellIsStoredAndAnEmptyOneStoresNull)
{
    struct Case {
        const char *name;
        const char *cardNo;
        bool exists;           // the card is stored before the import
        const char *stored;    // its owner then; nullptr: NULL
        const char *cell;      // the owner cell; "": no cell at all
        const char *expected;  // nullptr: NULL
    };
    const Case cases[] = {
        {"an empty cell over an owner", "A001", true, "Прежний", "", nullptr},
        {"blanks over an owner", "A002", true, "Прежний", "   ", nullptr},
        {"an empty cell over none", "A003", true, nullptr, "", nullptr},
        {"a new card, an empty cell", "A004", false, nullptr, "", nullptr},
        {"a new card, blanks", "A005", false, nullptr, "  ", nullptr},
        {"a name over an owner", "A006", true, "Прежний", "Новый", "Новый"},
        {"a name over none", "A007", true, nullptr, "Сидоров", "Сидоров"},
        {"a new card with a name", "A008", false, nullptr, "Петров", "Петров"},
    };
    QList<QStringList> rows;
    int id = 1;
    for (const Case &c : cases) {
        if (c.exists)
            Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner") values (:id, :no, :owner))"),
                 {{QStringLiteral("id"), id++},
                  {QStringLiteral("no"), QString::fromUtf8(c.cardNo)},
                  {QStringLiteral("owner"), c.stored ? QVariant(QString::fromUtf8(c.stored)) : QVariant()}});
        rows << QStringList{QString::fromUtf8(c.cardNo), QString::fromUtf8(c.cell)};
    }
    Exec(QStringLiteral("set generator GEN_Card_Id to 100"));
    rows << QStringList{QStringLiteral("B001"), QStringLiteral("Первый")} << QStringList{QStringLiteral("B001"), {}};
    const QString path = data_ + QStringLiteral("owners.xlsx");
    testsupport::writeOneSheetXlsx(path, testsupport::textSheetXml(rows, 7, 2));

    EXPECT_EQ(RunImport(path), QStringList{"Успешно выполнено.\n\nДобавлено: 4 строки.\nОбновлено: 6 строк."});
    QHash<QString, QVariant> owners;
    db::Transaction tr(database_);
    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select "CardNo", "Owner" from "Card" where "CardId" > 0)")))
        owners.insert(r.value(0).toString(), r.value(1));
    tr.commit();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant owner = owners.value(QString::fromUtf8(c.cardNo), QStringLiteral("(no card)"));
        if (c.expected)
            EXPECT_EQ(owner.toString(), QString::fromUtf8(c.expected));
        else
            EXPECT_TRUE(owner.isNull()) << owner.toString().toStdString();
    }
    EXPECT_TRUE(owners.contains(QStringLiteral("B001")));
    EXPECT_TRUE(owners.value(QStringLiteral("B001")).isNull())
        << owners.value(QStringLiteral("B001")).toString().toStdString();
}

}  // namespace
