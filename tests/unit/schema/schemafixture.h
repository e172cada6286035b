/*
 * A gtest fixture built on SchemaDbTest. Its helpers each draw a new key from nextId, create one
 * row of a station setup and return that key. Tests build the chain in dependency order: station,
 * then terminal, fuel, a tank under station, terminal and fuel, then a pump under terminal and
 * tank. Each step passes earlier keys into later helpers. CardTrans holds one card transaction
 * with defaults, and its args method flattens it into the positional list that the transaction
 * procedure is called with.
 */
#pragma once

#include "tests/support/schemadbtest.h"

#include <QDateTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

// The schema's own tests: helpers build a small station through the same
// procedures and key generators the program uses.
class SchemaProcedureTest : public SchemaDbTest {
protected:
    // The station row goes through the Azs_IU procedure with the new key, the name and an empty
    // string as its third value.
    int addAzs(const QString &name = QStringLiteral("АЗС №1"))
    {
        const int id = nextId();
        call(QStringLiteral("Azs_IU"), {id, name, QString()});
        return id;
    }

    int addTerminal(int azsId)
    {
        const int id = nextId();
        // Terminals are inserted with plain SQL rather than a procedure. Serial, name, pid,
        // network address and flags are fixed, so terminals made here differ only in key and
        // station.
        exec(QStringLiteral(
                 R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                               values (:id, :azs, '00000', 'Терминал', '10001', 1, 3))"),
             {{"id", id}, {"azs", azsId}});
        return id;
    }

    int addFuel(int fuelNo, double price)
    {
        const int id = nextId();
        // The name is built from the number, so addFuel(95, …) names the fuel А-95. The price is
        // the fuel's default, which a transaction uses when its organization has no price of its
        // own.
        call(QStringLiteral("Fuel_IU"), {id, fuelNo, QStringLiteral("А-%1").arg(fuelNo), price});
        return id;
    }

    int addTank(int azsId, int terminalId, int fuelId, int tankNo = 1)
    {
        const int id = nextId();
        // The three fixed numbers after the fuel key are the same for every tank made here.
        call(QStringLiteral("Tank_IU"), {id, tankNo, azsId, terminalId, fuelId, 3000.0, 20000.0, 100.0});
        return id;
    }

    int addPump(int terminalId, int tankId, int pumpNo = 1, int nozzleNo = 1)
    {
        const int id = nextId();
        call(QStringLiteral("Pump_IU"), {id, terminalId, pumpNo, nozzleNo, tankId});
        return id;
    }

    int addOrganization(const QString &name)
    {
        const int id = nextId();
        exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, :name))"),
             {{"id", id}, {"name", name}});
        return id;
    }

    int addCard(const QString &cardNo, const QVariant &orgId, const QString &owner, int operId = 0)
    {
        // Card keys come from the named GEN_Card_Id generator instead of nextId's no-argument
        // form. orgId is a QVariant so that a caller can bind a null organization.
        const int id = nextId("GEN_Card_Id");
        exec(QStringLiteral(
                 R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "OperId", "Type", "Expire")
                               values (:id, :no, :owner, :org, 1, :oper, 0, :expire))"),
             {{"id", id},
              {"no", cardNo},
              {"owner", owner},
              {"org", orgId},
              {"oper", operId},
              {"expire", QDate::currentDate().addYears(1)}});
        return id;
    }

    QDateTime at(const char *text) const
    {
        // The text must match the format exactly, down to the minute; any other text gives an
        // invalid QDateTime.
        return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
    }
};

// One card transaction as the exchange binds it, with sensible defaults.
struct CardTrans {
    // The terminal key is a QVariant so that a test can bind it as null.
    QVariant terminalId;
    qint64 transNo = 1;
    QString cardNo;
    // These keys may be left as an invalid QVariant to send null, which the unresolved-input tests
    // rely on.
    QVariant pumpId, tankId, fuelId;
    int operation = 0;
    double volume = 10.0;
    int autoType = 0;
    QString autoText;
    double curLimit = 0, curRest = 0;
    // The default fill starts and ends two minutes apart on the same day.
    QDateTime begin = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    QDateTime end = QDateTime(QDate(2024, 5, 1), QTime(10, 2));
    // The counters run from 100 to 110, a difference of 10 that matches the default volume.
    double counterBegin = 100, counterEnd = 110;
    int statusBegin = 0;
    double levelBegin = 1500, volumeBegin = 9000, temperatureBegin = 15.5, densityBegin = 0.745, waterBegin = 0;
    int statusEnd = 0;
    double levelEnd = 1498, volumeEnd = 8990, temperatureEnd = 15.6, densityEnd = 0.745, waterEnd = 0;

    // The list order is the procedure's parameter order. It holds 28 values, from the terminal key
    // to the water level at the end, so a new field must go in at its matching position.
    QVariantList args() const
    {
        return {terminalId,     transNo,     cardNo,     pumpId,      tankId,
                fuelId,         operation,   volume,     autoType,    autoText,
                curLimit,       curRest,     begin,      end,         counterBegin,
                counterEnd,     statusBegin, levelBegin, volumeBegin, temperatureBegin,
                densityBegin,   waterBegin,  statusEnd,  levelEnd,    volumeEnd,
                temperatureEnd, densityEnd,  waterEnd};
    }
};
