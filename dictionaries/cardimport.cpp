/*
 * Imports fuel cards from the first sheet of an xlsx workbook. ReadCardFile reads columns B and C
 * from row 7 down to the first empty card number, checking each row; any bad row throws an
 * Exception naming it, and no rows are returned. TCardImport writes the rows in one transaction, a
 * slice at a time. Step writes rows until its deadline passes and returns false; once all rows are
 * written it commits and returns true. A failure rolls back everything written. Existing cards are
 * updated, keeping their enabled state and operator; new cards are inserted with fixed values.
 */
#include "dictionaries/cardimport.h"

#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"
#include "platform/xlsx/workbook.h"

#include <QDir>

#include <new>

namespace {

const int FirstCardRow = 7;
const int CardNoColumn = 2;   // B
const int OwnerColumn = 3;    // C
// The lengths of the database columns named beside them.
const int CardNoLength = 20;  // "Card"."CardNo"
const int OwnerLength = 30;   // "Card"."Owner"

bool IsHexDigit(QChar c)
{
    // Only upper-case letters count, so "ab" is not a card number.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Hexadecimal digits with "-" between groups: a number of dashes alone
// stands for no card.
bool IsCardNumber(const QString &text)
{
    // Blank text, or text longer than 20 characters, is refused.
    if (text.trimmed().isEmpty() || text.size() > CardNoLength) return false;
    bool digit = false;
    for (const QChar c : text) {
        if (!IsHexDigit(c) && c != QLatin1Char('-')) return false;
        digit = digit || IsHexDigit(c);
    }
    // "12AB-34CD" passes; "---" fails because it has no digit.
    return digit;
}

[[noreturn]] void RowError(int Row, const QString &What)
{
    // The message tells the user that nothing was imported.
    throw Exception(QStringLiteral("Строка %1: %2. Ничего не импортировано.").arg(Row).arg(What));
}

}  // namespace

QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet, const std::atomic<bool> *Cancel)
{
    QVector<TCardRow> rows;
    for (int r = FirstCardRow;; ++r) {
        // On cancel, the rows read so far are returned; the result itself does not show that the
        // list was cut short.
        if (Cancel && Cancel->load(std::memory_order_relaxed)) break;
        // A formula the file holds no result of would read as an empty
        // cell: the number would end the list early, the owner vanish.
        for (const int column : {CardNoColumn, OwnerColumn})
            if (Sheet.formulaWithoutValue(r, column))
                RowError(r, QStringLiteral("формула без значения (ячейка %1%2)").arg(QChar(u'A' + column - 1)).arg(r));
        const QString cardNo = xlsx::cellText(Sheet.cell(r, CardNoColumn));
        // The first empty card number ends the list; rows below it are never read.
        if (cardNo.isEmpty()) break;
        if (!IsCardNumber(cardNo)) RowError(r, QStringLiteral("недопустимый номер карты \"%1\"").arg(cardNo));
        const QString owner = xlsx::cellText(Sheet.cell(r, OwnerColumn));
        // The database keeps the owner in code page 1251: a character it
        // has no byte for would be stored as "?".
        const QString bad = cp1251::firstUnencodable(owner);
        if (!bad.isEmpty())
            RowError(r, QStringLiteral("в имени владельца \"%1\" есть знак \"%2\" (U+%3), который база данных "
                                       "не хранит")
                            .arg(cp1251::leftOnCharacter(owner, 60), bad)
                            .arg(QString::number(bad.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0')));
        // The owner is cut to OwnerLength; the card number needs no cut, since IsCardNumber allows
        // at most 20 characters.
        rows.append({r, cardNo, cp1251::leftOnCharacter(owner, OwnerLength)});
    }
    return rows;
}

QVector<TCardRow> ReadCardFile(const QString &Path, const std::atomic<bool> *Cancel)
{
    try {
        // Only columns B and C are read from the sheet.
        const xlsx::Sheet sheet = xlsx::readFirstSheet(Path, {CardNoColumn, OwnerColumn}, Cancel);
        try {
            return ReadCardRows(sheet, Cancel);
        } catch (const Exception &e) {
            // A row's fault names its row first; the file goes beneath.
            throw Exception(e.message() + QStringLiteral("\n\nФайл %1").arg(QDir::toNativeSeparators(Path)));
        }
    } catch (const Exception &) {
        // Exceptions that already carry a message pass unchanged.
        throw;
    } catch (const std::exception &e) {
        // Any other standard exception becomes a message naming the file.
        throw Exception(FileError(Path, e));
    }
}

QString FileError(const QString &Path, const std::exception &Error)
{
    // Only bad_alloc is named as running out of memory; every other error is called internal.
    const QString cause = dynamic_cast<const std::bad_alloc *>(&Error) ? QStringLiteral("не хватило памяти")
                                                                       : QStringLiteral("внутренняя ошибка программы");
    return QStringLiteral("Импорт из файла %1 не выполнен: %2.\n\n%3")
        .arg(QDir::toNativeSeparators(Path), cause, QString::fromLocal8Bit(Error.what()));
}

TCardImport::TCardImport(db::Database &Database, QVector<TCardRow> Rows)
    : FRows(std::move(Rows)), FTr(std::make_unique<db::Transaction>(Database))
{
    // All three statements run in FTr, so every row written belongs to the one transaction.
    FFind = std::make_unique<db::Query>(
        *FTr, QStringLiteral(
                  R"(SELECT "CardId", "Owner", "Enabled", "LimitType", "OperId" FROM "Card" WHERE "CardNo"=:cardno_)"));
    FUpdate = std::make_unique<db::Query>(
        *FTr,
        QStringLiteral(
            R"(execute procedure "Card_IU" ( :"CardId", :"CardNo", :"Owner",  :"LimitType", :"Enabled", :"OperId"))"));
    // Inserted cards get Enabled 1, LimitType 1, OperId 0 and Type 0.
    FInsert = std::make_unique<db::Query>(
        *FTr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "Enabled", "LimitType", "OperId", )"
                             R"("Type", "Expire") values (:CardId, :CardNo, :Owner, 1, 1, 0, 0, :Expire))"));
}

// The statements go before their transaction, which rolls back what it holds.
TCardImport::~TCardImport()
{
    FFind.reset();
    FUpdate.reset();
    FInsert.reset();
}

bool TCardImport::Step(const QDeadlineTimer &Deadline)
{
    // Once committed, further calls just report that the import is done.
    if (FCommitted) return true;
    try {
        // do-while writes at least one row per call, even when the deadline has already passed, so
        // each call makes progress.
        do {
            // A sheet without a card starts no transaction and commits none.
            if (FNext == FRows.size()) {
                FTr->commit();
                FCommitted = true;
                return true;
            }
            // The transaction starts at the first row written.
            if (!FTr->isActive()) FTr->start();
            Write(FRows[FNext]);
            ++FNext;
        } while (!Deadline.hasExpired());
    } catch (...) {
        // Rollback also resets FNext and FResult, so another run starts over from the first row.
        Rollback();
        throw;
    }
    return false;
}

void TCardImport::Rollback()
{
    if (FTr->isActive()) FTr->rollback();
    FNext = 0;
    FResult = {};
}

void TCardImport::Write(const TCardRow &Card)
{
    // Blanks alone are no owner either: the database keeps NULL.
    const QVariant owner = Card.Owner.trimmed().isEmpty() ? QVariant() : QVariant(Card.Owner);
    // Stays 0 in the error message if the failure comes before the id is known.
    qint64 cardId = 0;
    try {
        FFind->setParam(QStringLiteral("cardno_"), Card.CardNo);
        FFind->open();
        if (FFind->next()) {
            const db::Record found = FFind->record();
            // The lookup is closed before the update runs in the same transaction.
            FFind->close();
            cardId = found.value(QStringLiteral("CardId")).toLongLong();
            const QVariant limitType = found.value(QStringLiteral("LimitType"));
            FUpdate->setParam(QStringLiteral("CardId"), cardId);
            FUpdate->setParam(QStringLiteral("CardNo"), Card.CardNo);
            // An empty owner cell empties the stored owner too.
            FUpdate->setParam(QStringLiteral("Owner"), owner);
            // A NULL limit type becomes 1, the same value an inserted card gets.
            FUpdate->setParam(QStringLiteral("LimitType"), limitType.isNull() ? QVariant(1) : limitType);
            // Enabled and OperId are written back as found, so the import leaves them as they
            // were.
            FUpdate->setParam(QStringLiteral("Enabled"), found.value(QStringLiteral("Enabled")));
            FUpdate->setParam(QStringLiteral("OperId"), found.value(QStringLiteral("OperId")));
            FUpdate->exec();
            ++FResult.Updated;
        } else {
            FFind->close();
            // The new key comes from GEN_Card_Id inside FTr.
            cardId = db::genId(*FTr, QStringLiteral("GEN_Card_Id"));
            FInsert->setParam(QStringLiteral("CardId"), cardId);
            FInsert->setParam(QStringLiteral("CardNo"), Card.CardNo);
            FInsert->setParam(QStringLiteral("Owner"), owner);
            FInsert->setParam(QStringLiteral("Expire"), Expire);
            FInsert->exec();
            ++FResult.Added;
        }
    } catch (const std::exception &e) {
        // Wraps the error with the card number and id; a failed lookup shows id=0.
        throw Exception(QStringLiteral("Обновление карты %1(id=%2): %3")
                            .arg(Card.CardNo)
                            .arg(cardId)
                            .arg(QString::fromUtf8(e.what())));
    }
}
