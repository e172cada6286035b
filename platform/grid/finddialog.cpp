#include "platform/grid/finddialog.h"

#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/grid/grid.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace grid {

namespace {

// How often a long search looks at the window (Cancel, repaints).
constexpr int kRowsBetweenEvents = 500;
// How many rows a search reads at once past the rows read.
constexpr int kRowsReadAhead = 5000;

}  // namespace

FindDialog::FindDialog(Grid *grid) : QDialog(grid), grid_(grid)
{
    setObjectName(QStringLiteral("fmGridFind"));
    setWindowTitle(QStringLiteral("Поиск"));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("cbColumn"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("eText"));
    whole_ = new QCheckBox(QStringLiteral("Значение целиком"), this);
    whole_->setObjectName(QStringLiteral("cbWhole"));
    forward_ = new QRadioButton(QStringLiteral("Вперед"), this);
    forward_->setObjectName(QStringLiteral("rbForward"));
    backward_ = new QRadioButton(QStringLiteral("Назад"), this);
    backward_->setObjectName(QStringLiteral("rbBackward"));
    forward_->setChecked(true);
    find_ = new QPushButton(QStringLiteral("Найти"), this);
    find_->setObjectName(QStringLiteral("btnFind"));
    find_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to Find, also after a click on Cancel left the focus
    // there; Cancel answers Esc and its own click.
    cancel_->setAutoDefault(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Столбец:"), column_);
    form->addRow(QStringLiteral("Текст:"), text_);
    form->addRow(QString(), whole_);
    auto *direction = new QGroupBox(QStringLiteral("Направление"), this);
    auto *directionRow = new QHBoxLayout(direction);
    directionRow->addWidget(forward_);
    directionRow->addWidget(backward_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(find_);
    buttons->addWidget(cancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(direction);
    layout->addLayout(buttons);

    connect(find_, &QPushButton::clicked, this, [this] { findNext(); });
    connect(cancel_, &QPushButton::clicked, this, &FindDialog::cancelClicked);
}

void FindDialog::takeColumns()
{
    column_->clear();
    DataSetModel *model = grid_->dataSetModel();
    if (!model) return;
    const int current = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : -1;
    for (int c = 0; c < model->columns().size(); ++c) {
        const Column &col = model->column(c);
        if (!col.visible || grid_->isColumnHidden(c)) continue;
        column_->addItem(col.titleLevels().join(QStringLiteral(" / ")).trimmed(), c);
        if (c == current) column_->setCurrentIndex(column_->count() - 1);
    }
}

void FindDialog::startTyping()
{
    // What the last search said belongs to that search: a new opening
    // would show it as the answer to the text in the box.
    if (!searching_) status_->clear();
    find_->setDefault(true);
    text_->setFocus(Qt::OtherFocusReason);
    text_->selectAll();
}

void FindDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    startTyping();
}

bool FindDialog::matches(const QString &shown, const QString &text) const
{
    if (whole_->isChecked()) return shown.trimmed().compare(text, Qt::CaseInsensitive) == 0;
    return shown.contains(text, Qt::CaseInsensitive);
}

FindDialog::Result FindDialog::findNext()
{
    DataSetModel *model = grid_->dataSetModel();
    db::DataSet *ds = model ? model->dataSet() : nullptr;
    const QString text = text_->text().trimmed();
    const int column = column_->currentData().isValid() ? column_->currentData().toInt() : -1;
    if (searching_ || !ds || !ds->isOpen() || text.isEmpty() || column < 0) return Result::NotFound;
    searching_ = true;
    cancelled_ = false;
    compared_ = 0;
    // Disabling Find would pass its focus on to Cancel, and the next Enter
    // would close the dialog instead of finding the next row.
    const bool findHadFocus = focusWidget() == find_;
    find_->setEnabled(false);
    status_->clear();
    const bool forward = forward_->isChecked();
    const int from = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    Result result = Result::NotFound;
    try {
        for (int r = forward ? from + 1 : (from < 0 ? model->rowCount() - 1 : from - 1); r >= 0;
             r += forward ? 1 : -1) {
            // Forward past the rows read: many blocks at once, so that the
            // grid takes the new rows in a few steps rather than block by block.
            if (r >= model->rowCount()) {
                ds->fetchTo(r + kRowsReadAhead - 1);
                if (r >= model->rowCount()) break;
            }
            if (++compared_ % kRowsBetweenEvents == 0) {
                status_->setText(QStringLiteral("Просмотрено записей: %1").arg(compared_));
                QApplication::processEvents();
                if (cancelled_) {
                    result = Result::Cancelled;
                    break;
                }
            }
            if (matches(model->index(r, column).data(Qt::DisplayRole).toString(), text)) {
                const QModelIndex found = model->index(r, column);
                grid_->setCurrentIndex(found);
                grid_->scrollTo(found);
                result = Result::Found;
                break;
            }
        }
    } catch (const db::Error &e) {
        qWarning() << "Grid find:" << e.what();
        status_->setText(QString::fromUtf8(e.what()));
        searching_ = false;
        enableFind(findHadFocus);
        return Result::NotFound;
    }
    searching_ = false;
    enableFind(findHadFocus);
    switch (result) {
    case Result::Found: status_->clear(); break;
    case Result::NotFound: status_->setText(QStringLiteral("Не найдено")); break;
    case Result::Cancelled: status_->setText(QStringLiteral("Поиск прерван")); break;
    }
    return result;
}

void FindDialog::enableFind(bool focus)
{
    find_->setEnabled(true);
    if (focus) find_->setFocus(Qt::OtherFocusReason);
}

void FindDialog::cancelClicked()
{
    if (searching_)
        cancelSearch();
    else
        reject();
}

}  // namespace grid
