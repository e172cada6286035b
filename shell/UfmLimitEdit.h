#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
namespace db {
class DataSet;
}
namespace grid {
class DbDateTimeEdit;
class DbNumberEdit;
}  // namespace grid

// One limit of a card, on the card window's limit row, which the card window
// has put into insert or edit state. Save posts the row; any other way out
// cancels it.
class TfmLimitEdit : public QDialog {
    Q_OBJECT
public:
    // LimitTypes: the enabled limit kinds ("LimitTypeId", "Name"); Fuels:
    // "FuelId", "FuelName". Both open.
    TfmLimitEdit(QWidget *Owner, db::DataSet &Limit, db::DataSet &LimitTypes, db::DataSet &Fuels);

    QComboBox *cbLimit, *cbFuel;
    grid::DbNumberEdit *cbVolume;
    grid::DbDateTimeEdit *dtFrom, *dtTo;
    QPushButton *btnSave;
    int PrevType = -1;  // the kind the kind rules last ran for; -1 none

    // The change handler of the five editors.
    void Change(QObject *Sender);
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // The editors hold a limit Save may write: every value present, the
    // period not reversed and, for a kind with a volume, a volume above 0.
    bool ValuesComplete() const;
    // What keeps Save disabled, one line each; empty when nothing does.
    QStringList Problems() const;
    // Save enabled or not, with its tip and the fields at fault marked.
    void UpdateSave();
    int ChosenKind() const;  // -1 when none
    void KindRules(bool initial);

    db::DataSet &limit_;
    bool saveHeldOff_ = false;  // the kind rules disabled Save until the next change
};
