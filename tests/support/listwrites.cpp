#include "tests/support/listwrites.h"

#include "platform/db/database.h"
#include "tests/support/exchangerun.h"
#include "tests/support/stationseed.h"
#include "tests/support/testdatabase.h"

#include <QRandomGenerator>

#include <iostream>

namespace testsupport {

namespace {

const char *ListsName(ListsWritten lists)
{
    switch (lists) {
    case ListsWritten::Cards: return "Cards";
    case ListsWritten::Vehicles: return "Vehicles";
    case ListsWritten::Both: return "Both";
    }
    return "?";
}

const char *WhatName(WhatComes what)
{
    switch (what) {
    case WhatComes::Cancel: return "Cancel";
    case WhatComes::ProgramsEnd: return "ProgramsEnd";
    case WhatComes::LineCut: return "LineCut";
    case WhatComes::WriteError: return "WriteError";
    case WhatComes::VehicleRefused: return "VehicleRefused";
    }
    return "?";
}

// The terminal's list bits (TTerminal::ListCards, ListAutos) and row flags.
int ListBits(ListsWritten lists)
{
    switch (lists) {
    case ListsWritten::Cards: return TTerminal::ListCards;
    case ListsWritten::Vehicles: return TTerminal::ListAutos;
    case ListsWritten::Both: return TTerminal::ListCards | TTerminal::ListAutos;
    }
    return 0;
}

int FlagBits(int lists)
{
    return (lists & TTerminal::ListCards ? TTerminal::FlagWriteCards : 0) |
           (lists & TTerminal::ListAutos ? TTerminal::FlagWriteAutos : 0);
}

constexpr int kBothLists[] = {TTerminal::ListCards, TTerminal::ListAutos};

// The table's view of one terminal's row and runs.
class Desk {
public:
    explicit Desk(ListFamily &family) : family_(family), db_(family.listDatabase()) {}

    void writeLists(int lists)
    {
        ExecSql(db_, QStringLiteral(R"(update "Terminal" set "Flags" = bin_or(bin_and("Flags", bin_not(12)), :flags)
                                      where "TerminalId" = :id)"),
                {{"flags", FlagBits(lists)}, {"id", family_.listTerminalId()}});
    }
    int mark() { return column(QStringLiteral("CutLists")).toInt(); }
    void setMark(int lists, db::Database *on = nullptr)
    {
        ExecSql(on ? *on : db_, QStringLiteral(R"(update "Terminal" set "CutLists" = :cut where "TerminalId" = :id)"),
                {{"cut", lists}, {"id", family_.listTerminalId()}});
    }
    QString stored() { return column(QStringLiteral("SyncStatus")).toString(); }

    // What a run says for a cut list, written here from the terminal's
    // name as the operator reads it.
    QString cutText(int list, bool flagOn = true)
    {
        const QString name = column(QStringLiteral("Name")).toString();
        const QString what = list == TTerminal::ListCards ? QStringLiteral("Список карт терминала «%1»")
                                                          : QStringLiteral("Справочник автомобилей терминала «%1»");
        return what.arg(name) +
               (flagOn ? QStringLiteral(" записан не полностью: выполните синхронизацию с записью справочников")
                       : QStringLiteral(" записан не полностью: включите запись списка в настройках терминала и "
                                        "выполните синхронизацию с записью справочников"));
    }

    // One run with a fresh terminal object; what escaped Sync.
    QString run(bool lists, EventLog &log, TTerminalDatabase *desk = nullptr)
    {
        auto terminal = family_.newTerminal(desk);
        terminal->AddEvents(&log.Events);
        const QString escaped = RunSyncInWorker(*terminal, lists);
        terminal->RemoveEvents(&log.Events);
        return escaped;
    }

private:
    QVariant column(const QString &name)
    {
        return ScalarSql(db_, QStringLiteral(R"(select "%1" from "Terminal" where "TerminalId" = :id)").arg(name),
                         {{"id", family_.listTerminalId()}});
    }

    ListFamily &family_;
    db::Database &db_;
};

bool Holds(const DeviceLists &device, const DeviceLists &whole, int list)
{
    return list == TTerminal::ListCards ? device.cards.contains(whole.cards) : device.vehicles.contains(whole.vehicles);
}

QString Missing(const DeviceLists &device, const DeviceLists &whole)
{
    return QStringLiteral("the device holds %1 of %2 cards and %3 of %4 vehicles")
        .arg((whole.cards & device.cards).size())
        .arg(whole.cards.size())
        .arg((whole.vehicles & device.vehicles).size())
        .arg(whole.vehicles.size());
}

}  // namespace

std::vector<ListCase> ListCases()
{
    std::vector<ListCase> cases;
    for (ListsWritten lists : {ListsWritten::Cards, ListsWritten::Vehicles, ListsWritten::Both})
        for (WhatComes what : {WhatComes::Cancel, WhatComes::ProgramsEnd, WhatComes::LineCut, WhatComes::WriteError,
                               WhatComes::VehicleRefused})
            if (what != WhatComes::VehicleRefused || lists != ListsWritten::Cards) cases.push_back({lists, what});
    return cases;
}

std::string ListCaseName(const ::testing::TestParamInfo<ListCase> &info)
{
    return std::string(ListsName(info.param.lists)) + WhatName(info.param.what);
}

void PrintTo(const ListCase &c, std::ostream *os) { *os << ListsName(c.lists) << " " << WhatName(c.what); }

void RunListCase(ListFamily &family, const ListCase &c, int moments)
{
    Desk desk(family);
    db::Database &db = family.listDatabase();
    const int lists = ListBits(c.lists);
    desk.writeLists(lists);
    SeedVehicles(db, kListVehicles);

    // A whole write first: what the device then holds, every later write
    // must leave; and how many requests a write takes.
    EventLog log;
    const int before = family.listRequests();
    ASSERT_EQ(desk.run(true, log), QString());
    ASSERT_EQ(log.Errors(), QStringList());
    const int perWrite = family.listRequests() - before;
    const DeviceLists whole = family.deviceLists();
    if (lists & TTerminal::ListCards) {
        ASSERT_GE(whole.cards.size(), kListCards);
    }
    if (lists & TTerminal::ListAutos) {
        ASSERT_EQ(whole.vehicles.size(), kListVehicles);
    }
    ASSERT_GT(perWrite, 2);

    const auto expectEveryMarkSaid = [&](const QStringList &errors) {
        for (int list : kBothLists)
            if (desk.mark() & list) {
                EXPECT_TRUE(errors.contains(desk.cutText(list))) << errors.join(u'\n').toStdString();
            }
    };

    if (c.what == WhatComes::VehicleRefused) moments = 1;
    for (int m = 0; m < moments; ++m) {
        log.Lines.clear();
        if (c.what == WhatComes::VehicleRefused) {
            // Checked before anything of the lists is sent: the device keeps
            // what it held.
            ExecSql(db, QStringLiteral(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (2999, 'XYZ', 'Б1'))"));
            EXPECT_EQ(desk.run(true, log), QString());
            ExecSql(db, QStringLiteral(R"(delete from "Auto" where "AutoId" = 2999)"));
            const QStringList errors = log.Errors();
            ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
            EXPECT_TRUE(errors.first().endsWith(QLatin1String("is not a valid integer value")))
                << errors.first().toStdString();
            const DeviceLists now = family.deviceLists();
            for (int list : kBothLists)
                if (lists & list) {
                    EXPECT_TRUE(Holds(now, whole, list)) << Missing(now, whole).toStdString();
                }
            EXPECT_EQ(desk.mark(), 0);
        } else {
            const int at = 1 + int(QRandomGenerator::global()->bounded(perWrite));
            SCOPED_TRACE(testing::Message() << "at request " << at << " of the " << perWrite << " of a write");
            HeldRequest held;
            auto terminal = family.newTerminal();
            terminal->AddEvents(&log.Events);
            QString escaped;
            if (c.what == WhatComes::WriteError) {
                family.refuseListRequest(at);
                escaped = RunSyncInWorker(*terminal, true);
            } else {
                family.holdAtListRequest(at, held);
                bool acted = false;
                escaped = RunActingAt(
                    *terminal, true, held,
                    [&] {
                        if (c.what == WhatComes::Cancel)
                            terminal->Cancel();
                        else if (c.what == WhatComes::ProgramsEnd)
                            terminal->Abort();
                        else
                            family.cutLine();
                    },
                    acted);
                EXPECT_TRUE(acted);
            }
            terminal->RemoveEvents(&log.Events);
            terminal.reset();
            EXPECT_EQ(escaped, QString());
            const QStringList errors = log.Errors(), warnings = log.With(QStringLiteral("warning:"));
            const DeviceLists now = family.deviceLists();
            if (c.what == WhatComes::Cancel) {
                // The write runs whole; the run stops after it, a cancelled
                // run without failure.
                EXPECT_EQ(errors, QStringList());
                EXPECT_EQ(warnings, QStringList{QStringLiteral("Прервано пользователем")});
                for (int list : kBothLists)
                    if (lists & list) {
                        EXPECT_TRUE(Holds(now, whole, list)) << Missing(now, whole).toStdString();
                    }
                EXPECT_EQ(desk.mark(), 0);
                EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
            } else {
                // Whatever list the device no longer holds whole stands
                // marked, and the run said so.
                for (int list : kBothLists) {
                    if (!(lists & list) || Holds(now, whole, list)) continue;
                    EXPECT_TRUE(desk.mark() & list) << "list " << list << ": " << Missing(now, whole).toStdString();
                    EXPECT_TRUE(errors.contains(desk.cutText(list))) << errors.join(u'\n').toStdString();
                }
                expectEveryMarkSaid(errors);
                EXPECT_FALSE(errors.contains(QStringLiteral("Таймаут"))) << errors.join(u'\n').toStdString();
                EXPECT_NE(desk.stored(), QStringLiteral("Таймаут"));
                if (c.what == WhatComes::ProgramsEnd) {
                    EXPECT_EQ(warnings, QStringList{QStringLiteral("Прервано")});
                    if (desk.mark() == 0) {
                        EXPECT_EQ(desk.stored(), QStringLiteral("Прервано"));
                    }
                }
                if (c.what == WhatComes::WriteError) {
                    EXPECT_FALSE(errors.isEmpty());
                }
                if (c.what != WhatComes::WriteError) family.newLine();
            }
        }
        // A whole write mends whatever stands.
        log.Lines.clear();
        EXPECT_EQ(desk.run(true, log), QString());
        EXPECT_EQ(log.Errors(), QStringList());
        const DeviceLists after = family.deviceLists();
        for (int list : kBothLists)
            if (lists & list) {
                EXPECT_TRUE(Holds(after, whole, list)) << Missing(after, whole).toStdString();
            }
        EXPECT_EQ(desk.mark(), 0);
    }
    std::cout << moments << " moments of a write of " << perWrite << " requests\n";
}

void RunTwoDesks(ListFamily &family)
{
    Desk desk(family);
    desk.writeLists(TTerminal::ListCards);
    desk.setMark(TTerminal::ListCards);
    // Desk A's terminal, made while the mark stands, shows it.
    EventLog logA;
    auto terminalA = family.newTerminal();
    terminalA->AddEvents(&logA.Events);
    EXPECT_TRUE(terminalA->HasError());
    EXPECT_EQ(terminalA->ErrorText(), desk.cutText(TTerminal::ListCards));

    // Desk B, on a connection of its own, writes the list whole.
    db::Database other;
    other.attach(family.listDatabase().params());
    TTerminalDatabase deskB(other);
    EventLog logB;
    EXPECT_EQ(desk.run(true, logB, &deskB), QString());
    EXPECT_EQ(logB.Errors(), QStringList());
    EXPECT_EQ(desk.mark(), 0);

    // Desk A's next run (an automatic one, no lists) tells no mark.
    EXPECT_EQ(RunSyncInWorker(*terminalA, false), QString());
    EXPECT_EQ(logA.Errors(), QStringList());
    EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
    EXPECT_FALSE(terminalA->HasError());

    // The other way: desk B finds the list cut; desk A's indicator, drawn
    // afresh, and its next run tell it.
    desk.setMark(TTerminal::ListCards, &other);
    terminalA->RefreshCutLists();
    EXPECT_TRUE(terminalA->HasError());
    EXPECT_EQ(terminalA->ErrorText(), desk.cutText(TTerminal::ListCards));
    logA.Lines.clear();
    EXPECT_EQ(RunSyncInWorker(*terminalA, false), QString());
    EXPECT_EQ(logA.Errors(), QStringList{desk.cutText(TTerminal::ListCards)});
    // And lifted from desk B again, desk A's indicator lets it go.
    desk.setMark(0, &other);
    terminalA->RefreshCutLists();
    EXPECT_FALSE(terminalA->HasError());
    terminalA->RemoveEvents(&logA.Events);
}

void RunMarkOfAListNoLongerWritten(ListFamily &family)
{
    Desk desk(family);
    SeedVehicles(family.listDatabase(), kListVehicles);
    // The device holds both lists.
    desk.writeLists(TTerminal::ListCards | TTerminal::ListAutos);
    EventLog log;
    ASSERT_EQ(desk.run(true, log), QString());
    ASSERT_EQ(log.Errors(), QStringList());
    const DeviceLists whole = family.deviceLists();
    ASSERT_EQ(whole.vehicles.size(), kListVehicles);
    ASSERT_GE(whole.cards.size(), kListCards);

    // The vehicle list was cut, and the operator then stopped writing it.
    desk.writeLists(TTerminal::ListCards);
    desk.setMark(TTerminal::ListAutos);
    const QString advice = desk.cutText(TTerminal::ListAutos, false);
    {
        auto terminal = family.newTerminal();
        EXPECT_EQ(terminal->ErrorText(), advice);
    }
    log.Lines.clear();
    EXPECT_EQ(desk.run(true, log), QString());
    if (family.listsShareOneTable()) {
        // The card list's clear emptied the one table of the vehicles too:
        // the device holds the cards alone, which is what the settings ask,
        // and the whole write lifts both marks. The run is a good one.
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
        EXPECT_EQ(desk.mark(), 0);
        const DeviceLists now = family.deviceLists();
        EXPECT_EQ(now.cards, whole.cards);
        EXPECT_EQ(now.vehicles, QSet<QString>());
        // Nor does a later run without the lists tell the vehicles again.
        log.Lines.clear();
        EXPECT_EQ(desk.run(false, log), QString());
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
    } else {
        // A run with the lists writes the cards and tells the vehicles'
        // mark: their own table still holds what the cut left.
        EXPECT_EQ(log.Errors(), QStringList{advice});
        EXPECT_EQ(desk.stored(), advice);
        EXPECT_EQ(desk.mark(), int(TTerminal::ListAutos));
        EXPECT_EQ(family.deviceLists().vehicles, whole.vehicles);
    }

    // Its writing turned on again, a whole write lifts it.
    desk.writeLists(TTerminal::ListCards | TTerminal::ListAutos);
    log.Lines.clear();
    EXPECT_EQ(desk.run(true, log), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(desk.mark(), 0);
    EXPECT_EQ(family.deviceLists().vehicles.size(), kListVehicles);
}

void RunWithoutTheMarkColumn(ListFamily &family)
{
    Desk desk(family);
    desk.writeLists(TTerminal::ListCards);
    ExecSql(family.listDatabase(), QStringLiteral(R"(alter table "Terminal" drop "CutLists")"));
    // The desk as a start after the failed upgrade makes it.
    TTerminalDatabase terminalDb(family.listDatabase());

    // A whole write is whole, and nothing is said of the mark.
    EventLog log;
    EXPECT_EQ(desk.run(true, log, &terminalDb), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList());
    EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
    const DeviceLists whole = family.deviceLists();
    ASSERT_GE(whole.cards.size(), kListCards);

    // A run that fails at the device is a failure of its own, which another
    // attempt may mend; the next whole write is whole again.
    auto terminal = family.newTerminal(&terminalDb);
    terminal->AddEvents(&log.Events);
    log.Lines.clear();
    family.refuseListRequest(2);
    EXPECT_EQ(RunSyncInWorker(*terminal, true), QString());
    const QStringList errors = log.Errors();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_NE(errors.first(), desk.cutText(TTerminal::ListCards));
    EXPECT_FALSE(terminal->FailedForCutLists());
    // This session still knows the list it cut.
    EXPECT_TRUE(errors.contains(desk.cutText(TTerminal::ListCards))) << errors.join(u'\n').toStdString();

    log.Lines.clear();
    EXPECT_EQ(RunSyncInWorker(*terminal, true), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    EXPECT_FALSE(terminal->HasError());
    EXPECT_TRUE(family.deviceLists().cards.contains(whole.cards));
    terminal->RemoveEvents(&log.Events);
}

void RunWithAMarkTheDatabaseRefuses(ListFamily &family)
{
    Desk desk(family);
    desk.writeLists(TTerminal::ListCards);
    db::Database &db = family.listDatabase();
    ExecSql(db, QStringLiteral(R"(create exception "MarkRefused" 'the mark is refused')"));
    ExecSql(db, QStringLiteral(R"(create trigger "Terminal_RefuseMark" for "Terminal" before update as
                                  begin
                                    if (new."CutLists" is distinct from old."CutLists") then
                                      exception "MarkRefused";
                                  end)"));

    EventLog log;
    EXPECT_EQ(desk.run(true, log), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    // One warning, in the run's own words: the engine's are in the trace.
    const QStringList warnings = log.With(QStringLiteral("warning:"));
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Отметка о начале записи списка в терминал не сохранена")))
        << warnings.first().toStdString();
    EXPECT_FALSE(warnings.first().contains(QLatin1String("refused"))) << warnings.first().toStdString();
    EXPECT_EQ(desk.stored(), QStringLiteral("OK"));
    EXPECT_GE(family.deviceLists().cards.size(), kListCards);

    log.Lines.clear();
    EXPECT_EQ(desk.run(false, log), QString());
    EXPECT_EQ(log.Errors(), QStringList());
}

}  // namespace testsupport
