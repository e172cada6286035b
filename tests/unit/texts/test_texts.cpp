/*
 * Unit tests for the program's user-facing Russian texts: noun forms chosen for a count, refusal
 * messages from card encoding and Modbus frame building, display names of rights, and port failure
 * reports. Each test loops over a table of cases and streams the case's count, name or error code
 * into every failed expectation, so a mismatch points at its row.
 */
#include "core/user.h"
#include "platform/base/exception.h"
#include "platform/serial/serialport.h"
#include "platform/text/plural.h"
#include "terminal/kivar/kivarrecord.h"
#include "terminal/porterror.h"
#include "terminal/sulmar/modbus.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Passes the three forms of "запись" in order: one, few, many.
QString Records(qint64 n)
{
    return plural::russianCount(n, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
}

// The table shows that the last two digits decide: 11 to 14 take the many form (111, 112), while
// 21, 101 and 1001 take the singular. Negative counts choose by magnitude but keep their sign, so
// -22 gives "записи".
TEST(Texts, CountsTakeTheNounsRussianForm)
{
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {
        {0, "0 записей"},    {1, "1 запись"},        {2, "2 записи"},       {3, "3 записи"},      {4, "4 записи"},
        {5, "5 записей"},    {10, "10 записей"},     {11, "11 записей"},    {12, "12 записей"},   {13, "13 записей"},
        {14, "14 записей"},  {15, "15 записей"},     {20, "20 записей"},    {21, "21 запись"},    {22, "22 записи"},
        {24, "24 записи"},   {25, "25 записей"},     {101, "101 запись"},   {111, "111 записей"}, {112, "112 записей"},
        {121, "121 запись"}, {1000, "1000 записей"}, {1001, "1001 запись"}, {-1, "-1 запись"},    {-12, "-12 записей"},
        {-22, "-22 записи"},
    };
    for (const auto &c : cases) EXPECT_EQ(Records(c.n), QString::fromUtf8(c.text)) << c.n;
}

// Each message with a count, the count's noun in its form.
TEST(Texts, MessagesNameCountsInTheirForms)
{
    // Returns the exception's message when encoding refuses, or "accepted" otherwise, so an
    // unexpected acceptance fails the comparison with a readable value; 0, 22 and 25 lie outside
    // the allowed 1 to 21.
    const auto cardRefused = [](int limits) {
        uint8_t image[kivar::kMaxCardImage];
        try {
            kivar::EncodeCardImage(1, {QStringLiteral("1234ABCD"), 0, QString()}, limits, 213, image);
        } catch (const Exception &e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    // The expected totals are held plus more, for example 250 + 6 = 256, which is just past the
    // 255 limit.
    const auto frameRefused = [](int held, int more) {
        TModbusPdu pdu;
        for (int i = 0; i < held; ++i) pdu.PutValue(0, 1);
        // Zero-filled and as long as the largest request, so PutRaw reads only initialized bytes.
        const uint8_t bytes[256] = {};
        try {
            pdu.PutRaw(bytes, more);
        } catch (const Exception &e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    const QString card = QStringLiteral("Карта 1234ABCD не может быть записана в терминал: ");
    const QString frame = QStringLiteral("Запрос не помещается в кадр: ");
    const struct {
        const char *name;
        QString text, expected;
    } cases[] = {
        {"no limit record", cardRefused(0), card + QStringLiteral("0 записей лимитов (допустимо от 1 до 21)")},
        {"22 limit records", cardRefused(22), card + QStringLiteral("22 записи лимитов (допустимо от 1 до 21)")},
        {"25 limit records", cardRefused(25), card + QStringLiteral("25 записей лимитов (допустимо от 1 до 21)")},
        {"256 bytes", frameRefused(250, 6), frame + QStringLiteral("256 байт, допустимо не более 255")},
        {"261 bytes", frameRefused(255, 6), frame + QStringLiteral("261 байт, допустимо не более 255")},
        {"262 bytes", frameRefused(255, 7), frame + QStringLiteral("262 байта, допустимо не более 255")},
        {"a right", RightNames.value(2), QStringLiteral("Синхронизация данных. Чтение транзакций")},
        {"another right", RightNames.value(3), QStringLiteral("Синхронизация данных. Запись справочников")},
    };
    for (const auto &c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// A port's failure: the sentence in the interface language on the first
// line, the system's own text (English under LANG=C) beneath.
TEST(Texts, PortFailuresInTheOperatorsLanguageWithTheSystemsTextBeneath)
{
    const struct {
        int code;
        const char *sentence;
    } cases[] = {
        {ENOENT, "порт не найден"},
        {EACCES, "нет прав на доступ к порту"},
        {EBUSY, "порт занят другой программой"},
        {EIO, "ошибка ввода-вывода порта"},
        {ETIMEDOUT, "порт не принял данные вовремя"},
        {ENXIO, "устройство порта отсутствует или отключено"},
        {ENOTTY, "устройство не является последовательным портом"},
        {EDOM, nullptr},  // a code the program has no sentence for
    };
    for (const auto &c : cases) {
        // The expected layout is "COM3: " plus the sentence on line one and the system's text on
        // line two.
        const QStringList lines = PortErrorText(3, c.code).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << c.code;
        const QString sentence =
            c.sentence ? QString::fromUtf8(c.sentence) : QStringLiteral("ошибка порта (код %1)").arg(c.code);
        EXPECT_EQ(lines[0], QStringLiteral("COM3: ") + sentence);
        EXPECT_EQ(lines[1], SerialPort::errorText(c.code));
        EXPECT_FALSE(lines[1].isEmpty());
    }
}

}  // namespace
