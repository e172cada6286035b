#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QFormLayout;

namespace db {
class DataSet;
}
namespace grid {
class FieldLink;
}
namespace Ui {
class fmTblEdit;
}

// The modal dialog that edits one row of a data set in place: the
// descendant lays out data-aware editors bound to Data() on Client(); the
// base puts the set into insert or edit state, keeps Save disabled while an
// editor placed directly on Client() is bound to a required field and shows
// nothing, posts on Save and cancels on every other way out. A post that
// fails shows its error and keeps the dialog open with the row in edit, so
// nothing typed is lost.
class TfmTblEdit : public QDialog {
    Q_OBJECT
public:
    TfmTblEdit(db::DataSet &ADataSet, QWidget *parent = nullptr);
    ~TfmTblEdit() override;

    // Shows the dialog modally for a new row (AInsert) or the current one; a
    // set already in insert or edit state stays in it, so a descendant may
    // start the row and fill defaults first. True when the row was saved.
    virtual bool Execute(bool AInsert);
    bool EditRecord() { return Execute(false); }
    bool InsertRecord() { return Execute(true); }

    // Save is allowed unless a gating editor of a required field is empty
    // or ExtraProblems() names a problem; a refused Save tells why in its
    // tip and the empty required fields are marked.
    void UpdateOkButton();

    db::DataSet &Data() const { return FDataSet; }
    // Where a descendant's editors go; its direct children gate Save.
    QWidget *Client() const;
    QFormLayout *ClientLayout() const;

    // The editor the dialog starts in at every Execute (default: the first
    // editor on Client()).
    QWidget *FFirstControl = nullptr;

public slots:
    // Save: posts the row and closes. A descendant that stores what other
    // controls hold overrides it, writes those values into the row and
    // calls the base; to refuse it throws Exception. A failure is shown and
    // leaves the dialog open with the row still in edit.
    virtual void btnOkClick();
    void btnCancelClick();
    void onChanged();

protected:
    void reject() override;  // Esc, the close box and Cancel discard the row
    // What else keeps Save disabled, one line each (a descendant's own
    // rules); empty when nothing does.
    virtual QStringList ExtraProblems() const;
    // Marks an editor whose value is still wanted, or unmarks it.
    static void MarkMissing(QWidget *editor, bool missing);

private:
    void hookEditors();
    void followFormOrder();

    std::unique_ptr<Ui::fmTblEdit> ui;
    db::DataSet &FDataSet;
};

// Makes a record dialog on a data set; parent is the window it is centred on.
using TfmTblEditClass = std::function<TfmTblEdit *(db::DataSet &DataSet, QWidget *Parent)>;

template <class T>
TfmTblEditClass EditClassOf()
{
    return [](db::DataSet &dataSet, QWidget *parent) -> TfmTblEdit * { return new T(dataSet, parent); };
}

// The field link of a data-aware editor, nullptr for any other widget.
grid::FieldLink *FieldLinkOf(QWidget *widget);
// The text a data-aware editor shows is empty (a date editor: no date).
bool EditorShowsNothing(QWidget *editor);
