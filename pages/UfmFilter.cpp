#include "pages/UfmFilter.h"

#include "core/localize.h"
#include "core/widgets/listfillers.h"
#include "pages/sqltemplate.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "ui_UfmFilter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QTimeZone>

namespace {

const QString kShownDate = QStringLiteral("dd.MM.yy hh:mm");

// The last instant of the minute a date editor shows.
QDateTime EndOfMinute(const QDateTime &at)
{
    const QTime t = at.time();
    return QDateTime(at.date(), QTime(t.hour(), t.minute()).addMSecs(59999), at.timeZone());
}

// The line edit inside a list box or a date editor is part of that control.
bool IsPartOfCompound(const QWidget *w)
{
    const QObject *parent = w->parent();
    return qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent);
}

}  // namespace

TfmFilter::TfmFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::fmFilter>())
{
    ui->setupUi(this);
    ui->btnClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    ui->btnApply->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    connect(ui->btnApply, &QPushButton::clicked, this, &TfmFilter::btnApplyClick);
    connect(ui->btnClear, &QToolButton::clicked, this, &TfmFilter::btnClearClick);
}

TfmFilter::~TfmFilter() = default;

void TfmFilter::Initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    ClearControls();
    BuildConditions();
}

QWidget *TfmFilter::Controls() const { return ui->pnlControls; }

QStringList TfmFilter::Macros() const
{
    QStringList texts;
    for (const TSqlFilter &m : macros_)
        texts << m.Text();
    return texts;
}

QVariantHash TfmFilter::Params() const
{
    QVariantHash all;
    for (const TSqlFilter &m : macros_)
        all.insert(m.Params());
    return all;
}

void TfmFilter::BindParams(db::DataSet &dataSet) const
{
    for (const TSqlFilter &m : macros_)
        m.Bind(dataSet);
}

QString TfmFilter::ApplyMacros(const QString &sql) const
{
    // Leaves ?sort where it stands: the page fills the whole template itself.
    return FillTemplate(sql, Macros(), QStringLiteral("?sort"));
}

TSqlFilter &TfmFilter::macro(int index)
{
    if (index < 0 || size_t(index) >= macros_.size())
        throw Exception(QStringLiteral("Filter macro %1 does not exist").arg(index + 1));
    return macros_[size_t(index)];
}

void TfmFilter::AddTextCondition(int MacroIdx, const QString &FieldExpr, const QString &Text,
                                 const QString &Caption, const QString &Shown)
{
    if (!macro(MacroIdx).AddLike(FieldExpr, Text))
        return;
    conditions_ << TConditionLine{Caption, Shown.isEmpty() ? Text : Shown};
}

void TfmFilter::AddListCondition(int MacroIdx, const QString &FieldExpr, const QComboBox *Combo,
                                 const QString &Caption)
{
    if (!macro(MacroIdx).AddListEntry(FieldExpr, ChosenListEntry(Combo)))
        return;
    conditions_ << TConditionLine{Caption, Combo->currentText()};
}

void TfmFilter::AddPeriodCondition(int MacroIdx, const QString &FieldExpr, bool UseFrom, bool UseTo,
                                   const QDateTime &DateFrom, const QDateTime &DateTo, const QString &Caption)
{
    if (!UseFrom && !UseTo)
        return;
    const QDateTime to = EndOfMinute(DateTo);
    macro(MacroIdx).AddPeriod(FieldExpr, UseFrom, DateFrom, UseTo, to);
    period_ = TPeriodCondition{UseFrom ? DateFrom : QDateTime(), UseTo ? to : QDateTime()};
    QString shown;
    if (UseFrom)
        shown = u' ' + Translate(QStringLiteral("с")) + u' ' + DateFrom.toString(kShownDate);
    if (UseTo)
        shown += u' ' + Translate(QStringLiteral("по")) + u' ' + DateTo.toString(kShownDate);
    conditions_ << TConditionLine{Caption, shown};
}

void TfmFilter::BuildConditions()
{
    conditions_.clear();
    period_.reset();
    macros_.clear();
    for (int i = 0; i < MacroCount; ++i)
        macros_.emplace_back(QStringLiteral("m%1_").arg(i + 1));
}

void TfmFilter::ClearControls()
{
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        if (!edit->isReadOnly() && !IsPartOfCompound(edit))
            edit->clear();
    for (QComboBox *combo : findChildren<QComboBox *>())
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TfmFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FListsLoaded)
        return;
    try {
        LoadLists();
        FListsLoaded = true;
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TfmFilter::btnApplyClick()
{
    BuildConditions();
    emit Applied(this);
}

void TfmFilter::btnClearClick() { ClearControls(); }
