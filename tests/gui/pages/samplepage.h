#pragma once

// A small page over the fuels, written the way every data page is: a
// description (select template, columns, filter and record dialog classes)
// plus the overrides that differ from the base.

#include "records/UfmTblEdit.h"
#include "pages/UfmFilter.h"
#include "pages/UfrPageCustom.h"

#include "platform/grid/dbeditors.h"

class QComboBox;
class QLineEdit;

class TfmFuelFilter : public TfmFilter {
    Q_OBJECT
public:
    explicit TfmFuelFilter(QWidget *owner);
    QLineEdit *edName;
    QComboBox *cbFuel;
    int listLoads = 0;

protected:
    void BuildConditions() override;
    void LoadLists() override;
};

class TfmFuelEdit : public TfmTblEdit {
    Q_OBJECT
public:
    TfmFuelEdit(db::DataSet &dataSet, QWidget *parent);
    grid::DbNumberEdit *edNo;
    grid::DbEdit *edName;
};

class TfrPageFuel : public TfrPageCustom {
    Q_OBJECT
public:
    explicit TfrPageFuel(QWidget *owner);
    static TPageLayout Layout();
};
