#include "dbfixture.h"

#include "platform/db/query.h"

#include <QByteArray>
#include <QMetaType>

// One column type at a time: a value bound as a parameter into a column of
// that type, then read back from it, both through the engine's messages.

using namespace db;

namespace {

struct TypeCase {
    const char *name;
    const char *column;  // the column's declaration
    QVariant bound;      // the parameter's value
    QVariant read;       // what the select gives back, of this QVariant type
};

void PrintTo(const TypeCase &c, std::ostream *os) { *os << c.name; }

QByteArray allBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 % 256);
    return bytes;
}

const QString kRussian = QStringLiteral("Дизельное топливо ЁЪ №");

}  // namespace

class ColumnType : public DbTest, public ::testing::WithParamInterface<TypeCase> {
protected:
    // A table of one column of the case's type, with one row of the bound value.
    QVariant RoundTrip(const QVariant &bound)
    {
        {
            Transaction ddl(database);
            Query create(ddl,
                         QStringLiteral(R"(create table "One" ("V" %1))").arg(QString::fromLatin1(GetParam().column)));
            create.exec();
            ddl.commit();
        }
        Transaction tr(database);
        Query ins(tr, R"(insert into "One" ("V") values (:v))");
        ins.setParam("v", bound);
        ins.exec();
        EXPECT_EQ(ins.rowsAffected(), 1);
        Query sel(tr, R"(select "V" from "One")");
        sel.open();
        EXPECT_TRUE(sel.next());
        const QVariant value = sel.value(0);
        EXPECT_FALSE(sel.next());
        return value;
    }
};

TEST_P(ColumnType, BoundValueReadsBackAsItsType)
{
    const TypeCase &c = GetParam();
    const QVariant value = RoundTrip(c.bound);
    EXPECT_EQ(value.metaType(), c.read.metaType()) << value.metaType().name();
    if (c.read.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(value.toDouble(), c.read.toDouble());
    else
        EXPECT_EQ(value, c.read);
}

TEST_P(ColumnType, NullStaysNull)
{
    const QVariant value = RoundTrip(QVariant());
    EXPECT_TRUE(value.isNull());
    EXPECT_FALSE(value.isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Types, ColumnType,
    ::testing::Values(
        TypeCase{"SmallInt", "smallint", -32768, int(-32768)},
        TypeCase{"SmallIntScaled", "numeric(4, 1)", QVariant::fromValue(Decimal{-1234, 1}), -123.4},
        TypeCase{"Integer", "integer", 2147483647, int(2147483647)},
        TypeCase{"IntegerScaled", "numeric(9, 2)", QVariant::fromValue(Decimal{123456789, 2}), 1234567.89},
        TypeCase{"BigInt", "bigint", Q_INT64_C(9007199254740993), QVariant(Q_INT64_C(9007199254740993))},
        TypeCase{"BigIntScaled", "numeric(18, 4)", QVariant::fromValue(Decimal{-12345678901234, 4}), -1234567890.1234},
        TypeCase{"BigIntFromBoolean", "bigint", true, QVariant(Q_INT64_C(1))}, TypeCase{"Float", "float", 0.5, 0.5},
        TypeCase{"Double", "double precision", 0.1, 0.1},
        TypeCase{"Date", "date", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        TypeCase{"DateOfDayZero", "date", QDate(1858, 11, 17), QDate(1858, 11, 17)},
        TypeCase{"Time", "time", QTime(23, 59, 59, 999), QTime(23, 59, 59, 999)},
        TypeCase{"Timestamp", "timestamp", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 123)),
                 QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 123))},
        // CHAR loses its trailing blanks, the leading ones stay.
        TypeCase{"Char", "char(30)", QStringLiteral(" ab"), QStringLiteral(" ab")},
        TypeCase{"CharRussian", "char(30)", kRussian, kRussian},
        // Octets keep every byte, the padding zeros of CHAR included.
        TypeCase{"CharOctets", "char(4) character set octets", QByteArray("\x01 a", 3), QByteArray("\x01 a\0", 4)},
        TypeCase{"Varchar", "varchar(40)", kRussian + QStringLiteral("  "), kRussian + QStringLiteral("  ")},
        TypeCase{"VarcharOctets", "varchar(8) character set octets", QByteArray("\0\xff\x20", 3),
                 QByteArray("\0\xff\x20", 3)},
        TypeCase{"Boolean", "boolean", true, true}, TypeCase{"BooleanFalse", "boolean", false, false},
        // Blobs longer than one segment.
        TypeCase{"TextBlob", "blob sub_type text", kRussian.repeated(3000), kRussian.repeated(3000)},
        TypeCase{"BinaryBlob", "blob", allBytes(70000), allBytes(70000)}),
    [](const auto &info) { return std::string(info.param.name); });

// Text longer than a parameter can carry is refused before it reaches the
// server, naming its place.
TEST_F(DbTest, TextTooLongForAParameterIsRefused)
{
    Transaction tr(database);
    Query q(tr, R"(select cast(:a as integer), cast(:b as varchar(10)) from rdb$database)");
    q.setParam("a", 1);
    q.setParam("b", QString(32766, u'x'));
    try {
        q.exec();
        FAIL() << "text of 32766 bytes accepted";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("parameter 2"))) << e.message().toStdString();
    }
}

// One statement run with values of other types: the message layout follows.
TEST_F(DbTest, OneStatementTakesValuesOfChangingTypes)
{
    Transaction tr(database);
    Query q(tr, R"(select cast(:v as varchar(40)) from rdb$database)");
    const QVariant values[] = {7,          QStringLiteral("семь"), QVariant::fromValue(Decimal{75, 1}),
                               QVariant(), QDate(2026, 1, 2),      QString(40, u'я')};
    const QString expected[] = {"7", "семь", "7.5", "", "2026-01-02", QString(40, u'я')};
    for (int i = 0; i < 6; ++i) {
        q.setParam("v", values[i]);
        q.exec();
        ASSERT_TRUE(q.hasRow());
        EXPECT_EQ(q.value(0).toString(), expected[i]) << i;
    }
}
