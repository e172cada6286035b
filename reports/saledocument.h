#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QWidget;

namespace db {
class DataSet;
class Transaction;
}  // namespace db
namespace report {
class DataSetRows;
}

// What sets one sale document apart: its template, the folder of the
// sales' files under the data folder, the files' prefix, the name the
// template knows the sale under, and whether it prints the organizations'
// rows (tbl_org_from, tbl_org_to).
struct SaleDocumentKind {
    QString templateName;
    QString folder;  // "docs/ttn/"
    QString prefix;  // "ttn"
    QString saleDataSet;
    bool orgRows = false;
};

// The file that holds one sale's document: the prefix and the sale's card
// transaction; a sale without one (entered by hand) is named by its own key,
// so no two sales share a file.
QString saleDocumentFile(const SaleDocumentKind &kind, int saleId, const QVariant &cardTransId);

// The dialog of a sale document: its header fields live as variables; the
// sale's own file keeps only them, the layout is always the current
// template's. "OK" stores what was changed and previews the document with
// the sale's row; without a template it stores and shows nothing. Dates print as
// "«12» декабря 2026 г." through the variables <name>_text.
class TfmFuelSaleDocument : public QDialog {
    Q_OBJECT

public:
    ~TfmFuelSaleDocument() override;

    // Loads the current template with the sale's stored fields over it
    // (making the sale's file when new) and fills the fields. The sale is the fuel issue journal's row `saleId`.
    void Prepare(int saleId, const QVariant &cardTransId);
    void btnOkClick();

    const QString &FileName() const { return FFileName; }
    bool Modified() const { return FModified; }

protected:
    TfmFuelSaleDocument(SaleDocumentKind kind, QWidget *parent);
    // Every opening starts in the first field with its text selected: what
    // the operator types replaces the stored number instead of joining it.
    void showEvent(QShowEvent *event) override;
    // After the form is set up: the fields and their variables, the
    // organization lists (chosen by key, stored with the variable <name>Id).
    // A typed text holds what the column it stands for holds (a document's
    // number as the journal's "Doc", a person as a driver).
    void AddField(QLineEdit *edit, const QString &var, const QString &table, const QString &column);
    void AddField(QComboBox *box, const QString &var, const QString &table, const QString &column);
    void AddOrgField(QComboBox *box, const QString &var);
    void AddField(QDateEdit *edit, const QString &var);
    void InitDocument(QPushButton *ok, QPushButton *cancel);
    // A text or list field the document's file leaves blank starts from the
    // first of these columns of the sale's row that holds something (the
    // vehicle and driver of the sale), to be stored at "OK".
    void SetSaleDefault(const QString &var, const QStringList &saleColumns);
    // The organization lists of the invoice and delivery note that give
    // tbl_org_from and tbl_org_to.
    void SetOrgRowSources(QComboBox *from, QComboBox *to);

private:
    struct Field {
        enum class Kind { Text, List, Org, Date } kind;
        QWidget *widget;
        QString var;
        QStringList fromSale;
    };
    void setModified() { FModified = true; }
    void readFields();
    QString saleDefault(const Field &f) const;
    void storeFields();
    void storeFile();
    static int chosenKey(const QComboBox *box);

    SaleDocumentKind FKind;
    QString FFileName;
    QString FTemplatePath;
    bool FTemplateFound = false;
    bool FModified = false;
    QList<Field> FFields;
    QComboBox *FOrgFrom = nullptr, *FOrgTo = nullptr;
    std::unique_ptr<db::Transaction> FTr;
    std::unique_ptr<db::DataSet> FSale, dsOrgFrom, dsOrgTo;
    std::unique_ptr<report::DataSetRows> FSaleRows, FOrgFromRows, FOrgToRows;
};

// "«12» декабря 2026 г."
QString documentDateText(const QDate &date);
