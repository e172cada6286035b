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
const int CardNoLength = 20;  // "Card"."CardNo"
const int OwnerLength = 30;   // "Card"."Owner"
const int ProgressStep = 100;

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Hexadecimal digits with "-" between groups: a number of dashes alone
// stands for no card.
bool IsCardNumber(const QString &text)
{
    if (text.trimmed().isEmpty() || text.size() > CardNoLength) return false;
    bool digit = false;
    for (const QChar c : text) {
        if (!IsHexDigit(c) && c != QLatin1Char('-')) return false;
        digit = digit || IsHexDigit(c);
    }
    return digit;
}

[[noreturn]] void RowError(int Row, const QString &What)
{
    throw Exception(QStringLiteral("Строка %1: %2. Ничего не импортировано.").arg(Row).arg(What));
}

}  // namespace

QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet)
{
    QVector<TCardRow> rows;
    for (int r = FirstCardRow;; ++r) {
        // A formula the file holds no result of would read as an empty
        // cell: the number would end the list early, the owner vanish.
        for (const int column : {CardNoColumn, OwnerColumn})
            if (Sheet.formulaWithoutValue(r, column))
                RowError(r, QStringLiteral("формула без значения (ячейка %1%2)").arg(QChar(u'A' + column - 1)).arg(r));
        const QString cardNo = xlsx::cellText(Sheet.cell(r, CardNoColumn));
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
        rows.append({r, cardNo, cp1251::leftOnCharacter(owner, OwnerLength)});
    }
    return rows;
}

QVector<TCardRow> ReadCardFile(const QString &Path)
{
    try {
        const xlsx::Sheet sheet = xlsx::readFirstSheet(Path, {CardNoColumn, OwnerColumn});
        try {
            return ReadCardRows(sheet);
        } catch (const Exception &e) {
            // A row's fault names its row first; the file goes beneath.
            throw Exception(e.message() + QStringLiteral("\n\nФайл %1").arg(QDir::toNativeSeparators(Path)));
        }
    } catch (const Exception &) {
        throw;
    } catch (const std::exception &e) {
        throw Exception(FileError(Path, e));
    }
}

QString FileError(const QString &Path, const std::exception &Error)
{
    const QString cause = dynamic_cast<const std::bad_alloc *>(&Error) ? QStringLiteral("не хватило памяти")
                                                                       : QStringLiteral("внутренняя ошибка программы");
    return QStringLiteral("Импорт из файла %1 не выполнен: %2.\n\n%3")
        .arg(QDir::toNativeSeparators(Path), cause, QString::fromLocal8Bit(Error.what()));
}

TCardImport::TCardImport(db::Database &Database) : FDatabase(Database) {}

TCardImportResult TCardImport::Run(const QVector<TCardRow> &Rows)
{
    TCardImportResult result;
    db::Transaction tr(FDatabase);
    db::Query find(
        tr, QStringLiteral(
                R"(SELECT "CardId", "Owner", "Enabled", "LimitType", "OperId" FROM "Card" WHERE "CardNo"=:cardno_)"));
    db::Query update(
        tr,
        QStringLiteral(
            R"(execute procedure "Card_IU" ( :"CardId", :"CardNo", :"Owner",  :"LimitType", :"Enabled", :"OperId"))"));
    db::Query insert(
        tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "Enabled", "LimitType", "OperId", )"
                           R"("Type", "Expire") values (:CardId, :CardNo, :Owner, 1, 1, 0, 0, :Expire))"));
    tr.start();
    try {
        for (int i = 0; i < Rows.size(); ++i) {
            if (i % ProgressStep == 0) {
                if (Progress) Progress(i, int(Rows.size()));
                if (Cancelled && Cancelled()) {
                    tr.rollback();
                    result = {};
                    result.Cancelled = true;
                    return result;
                }
            }
            const TCardRow &card = Rows[i];
            qint64 cardId = 0;
            try {
                find.setParam(QStringLiteral("cardno_"), card.CardNo);
                find.open();
                if (find.next()) {
                    const db::Record found = find.record();
                    find.close();
                    cardId = found.value(QStringLiteral("CardId")).toLongLong();
                    const QVariant limitType = found.value(QStringLiteral("LimitType"));
                    // An empty owner cell leaves the owner that is stored.
                    const QVariant owner =
                        card.Owner.trimmed().isEmpty() ? found.value(QStringLiteral("Owner")) : QVariant(card.Owner);
                    update.setParam(QStringLiteral("CardId"), cardId);
                    update.setParam(QStringLiteral("CardNo"), card.CardNo);
                    update.setParam(QStringLiteral("Owner"), owner);
                    update.setParam(QStringLiteral("LimitType"), limitType.isNull() ? QVariant(1) : limitType);
                    update.setParam(QStringLiteral("Enabled"), found.value(QStringLiteral("Enabled")));
                    update.setParam(QStringLiteral("OperId"), found.value(QStringLiteral("OperId")));
                    update.exec();
                    ++result.Updated;
                } else {
                    find.close();
                    cardId = db::genId(tr, QStringLiteral("GEN_Card_Id"));
                    insert.setParam(QStringLiteral("CardId"), cardId);
                    insert.setParam(QStringLiteral("CardNo"), card.CardNo);
                    insert.setParam(QStringLiteral("Owner"),
                                    card.Owner.trimmed().isEmpty() ? QVariant() : QVariant(card.Owner));
                    insert.setParam(QStringLiteral("Expire"), Expire);
                    insert.exec();
                    ++result.Added;
                }
            } catch (const std::exception &e) {
                throw Exception(QStringLiteral("Обновление карты %1(id=%2): %3")
                                    .arg(card.CardNo)
                                    .arg(cardId)
                                    .arg(QString::fromUtf8(e.what())));
            }
        }
        tr.commit();
    } catch (...) {
        if (tr.isActive()) tr.rollback();
        throw;
    }
    if (Progress) Progress(int(Rows.size()), int(Rows.size()));
    return result;
}
