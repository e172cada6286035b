#include "terminal/terminalmsg.h"

#include "core/card.h"
#include "core/schema/schema.h"
#include "platform/base/exception.h"
#include "platform/db/query.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace {

QVariant PositiveOrNull(int id) { return id > 0 ? QVariant(id) : QVariant(); }

}  // namespace

QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

// ---------------------------------------------------------------- shared database objects

TTerminalDatabase::TTerminalDatabase(db::Database &Database) : Database(Database), Transaction(Database) {}

void TTerminalDatabase::Restart()
{
    if (Transaction.isActive())
        Transaction.rollback();
    Transaction.start();
}

// ---------------------------------------------------------------- the message window

void TTerminalWindow::Post(TTerminalCustomMsg *Msg)
{
    std::shared_ptr<TTerminalCustomMsg> owned(Msg);
    QMetaObject::invokeMethod(this, [this, owned] { Deliver(owned.get()); }, Qt::QueuedConnection);
}

void TTerminalWindow::Send(TTerminalCustomMsg *Msg)
{
    if (QThread::currentThread() == thread()) {
        Deliver(Msg);
        return;
    }
    // The blocking call already orders the handler's answer before our
    // return, but through Qt's own wait, which the thread checker cannot
    // see; the release and acquire here state that order in our own code,
    // so a reply read by the sender is never reported as a race.
    std::atomic<bool> delivered{false};
    QMetaObject::invokeMethod(this, [this, Msg, &delivered] {
        Deliver(Msg);
        delivered.store(true, std::memory_order_release);
    }, Qt::BlockingQueuedConnection);
    (void)delivered.load(std::memory_order_acquire);
}

void TTerminalWindow::Deliver(TTerminalCustomMsg *Msg)
{
    // Nothing may escape into the event loop: the handlers report their
    // own failures, a listener's failure is its own.
    try {
        Terminal->WndProc(Msg);
    } catch (...) {
    }
}

void TTerminal::WndProc(TTerminalCustomMsg *Msg)
{
    if (dynamic_cast<TTerminalBeforeSyncMsg *>(Msg))
        DoBeforeSync();
    else if (dynamic_cast<TTerminalLoadCardsMsg *>(Msg))
        DoLoadCards();
    else if (dynamic_cast<TTerminalLoadAutoMsg *>(Msg))
        DoLoadAuto();
    else if (auto *m = dynamic_cast<TTerminalErrorMsg *>(Msg))
        DoError(m->Text);
    else if (auto *m = dynamic_cast<TTerminalWarningMsg *>(Msg))
        DoWarning(m->Text);
    else if (auto *m = dynamic_cast<TTerminalInfoMsg *>(Msg))
        DoInfo(m->Text);
    else if (dynamic_cast<TTerminalChangeMsg *>(Msg))
        DoChange();
    else if (auto *m = dynamic_cast<TTerminalBeginAction *>(Msg))
        DoBeginAction(m->Name);
    else if (auto *m = dynamic_cast<TTerminalProgressAction *>(Msg))
        DoProgressAction(m->Percent);
    else if (dynamic_cast<TTerminalEndAction *>(Msg))
        DoEndAction();
    else if (auto *m = dynamic_cast<TTerminalSaveTransactionMsg *>(Msg))
        DoSaveTransactions(m);
    else if (auto *m = dynamic_cast<TTerminalSaveTankStateMsg *>(Msg))
        DoSaveTankState(m);
    else if (dynamic_cast<TTerminalCompleteMsg *>(Msg))
        DoComplete();
}

// ---------------------------------------------------------------- creation

void TTerminal::LoadFromDatabase()
{
    db::Transaction &tr = Database->Transaction;
    Database->Restart();

    const QVector<db::Record> row = db::selectAll(tr,
        QStringLiteral(R"(select t."SerialNo", t."Name", t."Flags", t."NetAdr", t."Pid", a."Name" as "Azs"
                          from "Terminal" t left join "Azs" a on a."AzsId" = t."AzsId"
                          where t."TerminalId" = :id)"),
        {{QStringLiteral("id"), TerminalId}});
    if (!row.isEmpty()) {
        const db::Record &r = row.first();
        SerialNo = r.asString(QStringLiteral("SerialNo"));
        Name = r.asString(QStringLiteral("Name"));
        Flags = r.asInteger(QStringLiteral("Flags"));
        NetAdr = r.asInteger(QStringLiteral("NetAdr"));
        AzsName = r.asString(QStringLiteral("Azs"));
        Version = r.asString(QStringLiteral("Pid")).trimmed().toInt() % 10000;
    }

    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel")"))) {
        TFuelRec f;
        f.FuelId = r.asInteger(QStringLiteral("FuelId"));
        f.FuelNo = r.asInteger(QStringLiteral("FuelNo"));
        f.FuelName = r.asString(QStringLiteral("FuelName")).left(30);
        Fuels.append(f);
    }

    // The terminal's own gauged tanks and the tanks its nozzles draw from.
    for (const db::Record &r : db::selectAll(tr,
             QStringLiteral(R"(select t."TankId", t."TankNo", t."TerminalId", t."FuelId" from "Tank" t
                               where t."TerminalId" = :terminalId
                                  or t."TankId" in (select p."TankId" from "Pump" p
                                                    where p."TerminalId" = :terminalId))"),
             {{QStringLiteral("terminalId"), TerminalId}})) {
        TTankRec t;
        t.TankId = r.asInteger(QStringLiteral("TankId"));
        t.TankNo = r.asInteger(QStringLiteral("TankNo"));
        t.FuelId = r.asInteger(QStringLiteral("FuelId"));
        t.Gauged = r.asInteger(QStringLiteral("TerminalId")) > 0;
        Tanks.append(t);
    }

    for (const db::Record &r : db::selectAll(tr,
             QStringLiteral(R"(select "PumpId", "PumpNo", "NozzleNo", "TankId" from "Pump"
                               where "TerminalId" = :terminalId)"),
             {{QStringLiteral("terminalId"), TerminalId}})) {
        TPumpRec p;
        p.PumpId = r.asInteger(QStringLiteral("PumpId"));
        p.PumpNo = r.asInteger(QStringLiteral("PumpNo"));
        p.NozzleNo = r.asInteger(QStringLiteral("NozzleNo"));
        p.TankId = r.asInteger(QStringLiteral("TankId"));
        Pumps.append(p);
    }
    tr.commit();
}

// ---------------------------------------------------------------- database work of an exchange

void TTerminal::DoBeforeSync()
{
    try {
        Database->Restart();
        const QVector<db::Record> rows = db::selectAll(Database->Transaction,
            QStringLiteral(R"(select "LastTransNo" from "Terminal" where "TerminalId" = :id)"),
            {{QStringLiteral("id"), TerminalId}});
        LastTransNo = rows.isEmpty() ? 0 : uint32_t(rows.first().asInt64(QStringLiteral("LastTransNo")));
        Database->Transaction.commit();
        ClearTransactions();
        // Cards of an earlier exchange whose link failed before its end.
        Cards.clear();
    } catch (...) {
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoLoadCards()
{
    Cards.clear();
    try {
        Database->Restart();
        db::Transaction &tr = Database->Transaction;
        const QVector<db::Record> rows = db::selectAll(tr,
            QStringLiteral(R"(select c."CardId" as "Id", c."CardNo", o."OrgId", o."Name" as "OrgName", c."Type",
                                     c."Enabled", c."Owner", c."Pin", c."Description", c."Expire"
                              from "Card" c left join "Organization" o on o."OrgId" = c."OrgId"
                              where c."CardId" > 0
                              order by upper(o."Name"), upper(c."Owner"))"));
        const QDateTime now = QDateTime::currentDateTime();
        for (const db::Record &r : rows)
            Cards.push_back(std::make_unique<TCard>(r, tr, now));
    } catch (...) {
        // Half a list must never reach the terminal.
        Cards.clear();
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoLoadAuto()
{
    Autos.clear();
    try {
        Database->Restart();
        for (const db::Record &r : db::selectAll(Database->Transaction,
                 QStringLiteral(R"(select "AutoId", "Pin", "Number" from "Auto")"))) {
            TAutoRec a;
            a.AutoId = r.value(0).toInt();
            a.Pin = r.value(1).toString().left(20);
            a.Number = r.value(2).toString().left(50);
            Autos.append(a);
        }
    } catch (...) {
        Autos.clear();
        Error(CurrentExceptionText());
    }
}

void TTerminal::DoSaveTransactions(TTerminalSaveTransactionMsg *Msg)
{
    QList<TTrans> batch;
    {
        QMutexLocker lock(&FLock);
        batch = Transactions;
    }
    const TTrans *current = nullptr;
    try {
        Database->Restart();
        db::Transaction &tr = Database->Transaction;
        db::Query findCard(tr,
            QStringLiteral(R"(select "CardId" as "Id", "CardNo", "Owner", "Type", "Enabled", "Pin", "Expire"
                              from "Card" where "CardNo" = :no)"));
        db::Query store(tr,
            QStringLiteral(R"(execute procedure "Terminal_Add_Transaction"(:TerminalId, :TerminalTransNo, :CardNo,
                :PumpId, :TankId, :FuelId, :Operation, :Volume, :AutoType, :Auto, :CurLimit, :CurRest,
                :DateBegin, :DateEnd, :CounterBegin, :CounterEnd,
                :TankStatusBegin, :LevelBegin, :VolumeBegin, :TemperatureBegin, :DensityBegin, :WaterLevelBegin,
                :TankStatusEnd, :LevelEnd, :VolumeEnd, :TemperatureEnd, :DensityEnd, :WaterLevelEnd))"));

        for (const TTrans &T : batch) {
            current = &T;

            // Identifiers from the terminal's own lists; what they cannot
            // resolve goes to the database as NULL.
            int fuelId = 0, tankId = 0, pumpId = 0;
            for (const TFuelRec &f : Fuels)
                if (f.FuelNo == T.FuelNo) {
                    fuelId = f.FuelId;
                    break;
                }
            for (const TTankRec &t : Tanks)
                if (t.TankNo == T.TankNo) {
                    tankId = t.TankId;
                    break;
                }
            for (const TPumpRec &p : Pumps)
                if (p.PumpNo == T.PumpNo && p.NozzleNo == T.NozzleNo) {
                    pumpId = p.PumpId;
                    if (tankId == 0) {
                        tankId = p.TankId;
                        if (fuelId == 0)
                            for (const TTankRec &t : Tanks)
                                if (t.TankId == tankId) {
                                    fuelId = t.FuelId;
                                    break;
                                }
                    }
                    break;
                }

            std::unique_ptr<TCard> card;
            findCard.close();
            findCard.setParam(QStringLiteral("no"), T.CardNo);
            findCard.exec();
            if (findCard.hasRow())
                card = std::make_unique<TCard>(findCard.record(), tr, T.DateBegin);
            findCard.close();

            double curLimit = 0, curRest = 0;
            if (card) {
                const double rest = card->GetRest(fuelId);
                curLimit = rest;
                curRest = rest > 0 ? rest - T.Volume : rest;
            }

            const auto set = [&store](const char *name, const QVariant &value) {
                store.setParam(QString::fromLatin1(name), value);
            };
            set("TerminalId", TerminalId);
            set("TerminalTransNo", qint64(T.TransNo));
            set("CardNo", T.CardNo);
            set("PumpId", PositiveOrNull(pumpId));
            set("TankId", PositiveOrNull(tankId));
            set("FuelId", PositiveOrNull(fuelId));
            set("Operation", int(T.Operation));
            set("Volume", T.Volume);
            set("AutoType", int(T.AutoType));
            set("Auto", T.Auto);
            set("CurLimit", curLimit);
            set("CurRest", curRest);
            set("DateBegin", T.DateBegin);
            set("DateEnd", T.DateEnd);
            set("CounterBegin", T.CounterBegin);
            set("CounterEnd", T.CounterEnd);
            set("TankStatusBegin", int(T.TankBegin.Status));
            set("LevelBegin", T.TankBegin.Level);
            set("VolumeBegin", T.TankBegin.Volume);
            set("TemperatureBegin", T.TankBegin.Temperature);
            set("DensityBegin", T.TankBegin.Density);
            set("WaterLevelBegin", T.TankBegin.WaterLevel);
            set("TankStatusEnd", int(T.TankEnd.Status));
            set("LevelEnd", T.TankEnd.Level);
            set("VolumeEnd", T.TankEnd.Volume);
            set("TemperatureEnd", T.TankEnd.Temperature);
            set("DensityEnd", T.TankEnd.Density);
            set("WaterLevelEnd", T.TankEnd.WaterLevel);
            store.exec();
            // A record read again was charged when it was first stored.
            if (card && store.hasRow() && store.record().asInteger(QStringLiteral("Stored")) == 1)
                card->AddVolume(tr, fuelId, T.Volume);
            current = nullptr;
        }
        tr.commit();
        Msg->Ok = true;
    } catch (...) {
        Msg->Ok = false;
        const QString text = CurrentExceptionText();
        Msg->ErrorText = current
                             ? QStringLiteral("Сохранение транзакции %1: %2").arg(current->TransNo).arg(text)
                             : text;
        // The whole batch goes; releasing its locks now spares other
        // writers a wait until the next exchange.
        try {
            Database->Transaction.rollback();
        } catch (...) {
        }
    }
    ClearTransactions();
    // Outside the batch's transaction, so a merge that fails (another
    // workstation merging) only waits for the next batch.
    if (Msg->Ok)
        schema::MergeTransactionDays(Database->Database);
}

void TTerminal::DoSaveTankState(TTerminalSaveTankStateMsg *Msg)
{
    const TTankState &S = Msg->TankState;
    try {
        Database->Restart();
        db::executeProcedure(Database->Transaction, QStringLiteral("Terminal_Add_TankState"),
                             {TerminalId, int(S.TankNo), QDateTime::currentDateTime(), int(S.Status), S.Level,
                              S.Volume, S.Temperature, S.Density, S.WaterLevel, 0});
        Database->Transaction.commit();
        Msg->Ok = true;
    } catch (...) {
        Msg->Ok = false;
        Msg->ErrorText =
            QStringLiteral("Сохранение состояния резервуара %1: %2").arg(S.TankNo).arg(CurrentExceptionText());
        try {
            Database->Transaction.rollback();
        } catch (...) {
        }
    }
}

void TTerminal::DoComplete()
{
    try {
        bool failed;
        QString text;
        {
            QMutexLocker lock(&FLock);
            failed = FHasError;
            text = FErrorText;
        }
        Database->Restart();
        db::executeProcedure(Database->Transaction, QStringLiteral("Terminal_SyncComplete"),
                             {TerminalId, failed ? 0 : 1, failed ? text.left(255) : QStringLiteral("OK")});
        Database->Transaction.commit();
        Cards.clear();
        if (Database->RefreshPages)
            Database->RefreshPages();
    } catch (...) {
        Error(CurrentExceptionText());
    }
}
