#include "dictionaries/cardimport.h"

#include "platform/base/exception.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/xlsx/workbook.h"

namespace {

const int FirstCardRow = 7;
const int CardNoColumn = 2;   // B
const int OwnerColumn = 3;    // C
const int CardNoLength = 20;  // "Card"."CardNo"
const int OwnerLength = 30;   // "Card"."Owner"
const int ProgressStep = 100;

bool IsCardNumber(const QString &text)
{
    if (text.trimmed().isEmpty() || text.size() > CardNoLength) return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
              c == QLatin1Char('-')))
            return false;
    return true;
}

}  // namespace

QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet)
{
    QVector<TCardRow> rows;
    for (int r = FirstCardRow;; ++r) {
        const QString cardNo = xlsx::cellText(Sheet.cell(r, CardNoColumn));
        if (cardNo.isEmpty()) break;
        if (!IsCardNumber(cardNo))
            throw Exception(QStringLiteral("Строка %1: недопустимый номер карты \"%2\". Ничего не импортировано.")
                                .arg(r)
                                .arg(cardNo));
        rows.append({r, cardNo, xlsx::cellText(Sheet.cell(r, OwnerColumn)).left(OwnerLength)});
    }
    return rows;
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
