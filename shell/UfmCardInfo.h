#pragma once

#include "platform/db/dataset.h"
#include "platform/db/transaction.h"

#include <QDialog>
#include <QVector>

#include <memory>

class QAction;
namespace grid {
class DataSetModel;
}
namespace Ui {
class fmCardInfo;
}

// The window in which one fuel card is registered or changed: its number and
// registration data, its limits and the terminals it may be used on. One
// window for the whole run, shown without being modal.
//
// Its changes live in a transaction of its own: Save commits them, closing
// without Save (or showing another card) rolls them back, and nothing the
// pages write or commit meanwhile touches them.
class TfmCardInfo : public QDialog {
    Q_OBJECT
    db::Transaction tr_;  // the window's own; made before its data sets

public:
    explicit TfmCardInfo(QWidget *Owner);
    ~TfmCardInfo() override;

    // Creates the window when there is none, loads the card of that number
    // (none: a new card) and shows it.
    static void ShowCard(const QString &CardNo, QWidget *Owner);
    // Card-read listener: shows the card read.
    void CardRead(const QString &CardNo, bool &Handled);

    bool Modified = false;  // unsaved changes since the card was loaded

    void LoadCard();
    void UpdateActions();
    // Posts the card row (a new card gets its key); the limits follow it.
    void SaveCard();
    // Writes every terminal's tick, when the terminals list was loaded.
    void SaveTerminals();
    // Save: number checked and normalised, card and terminals written,
    // committed; the window closes and the cards page goes to the card.
    // Failures are shown; the window then stays as it was.
    void btnApplyClick();
    void ReloadLimits();
    void LoadTerminals();
    void acAddLimitExecute();
    void acEditLimitExecute();
    void acDelLimitExecute();

    // The number as the Latin capitals on the same keys of a Russian layout.
    static QString NormaliseCardNo(const QString &Text);

    Ui::fmCardInfo *Form() const { return ui.get(); }
    db::DataSet dsCard, dsLimit, dsLimitTypes, dsFuel, dsOrg, dsTerm;
    QAction *acAddLimit, *acEditLimit, *acDelLimit;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void eCardNoChange();
    void Change();
    void lvTermChange();
    void pcChange(int index);
    void runLimitEditor(bool insert);
    void showCardFields();
    void storeCardFields();
    bool CardIsNew() const;
    // Discards what the window holds of the shown card.
    void DropChanges();

    std::unique_ptr<Ui::fmCardInfo> ui;
    std::unique_ptr<grid::DataSetModel> limitModel_;
    QVector<bool> loadedTicks_;
    bool terminalsLoaded_ = false;
    bool newCard_ = false;  // the card shown was not in the database when loaded
    bool loading_ = false;
    int page_ = 0;
};

// The card window, once created.
extern TfmCardInfo *fmCardInfo;
