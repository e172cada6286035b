/*
 * Runs an exchange with the terminals the operator ticks, or with every active one in an automatic
 * run, and logs it step by step. One window at a time is kept in fmTermSync: Execute builds it,
 * FillTerminals lists the host's active terminals by station, and the window stops the host's
 * automatic synchronisation timer until its destructor restarts it. The window listens both to
 * each listed terminal's events and to the SyncRun's callbacks. An attempt opens a bold heading,
 * each begun step opens a numbered line whose second column shows progress and then a result
 * image, and errors, warnings and infos go beneath it. Closing during a run only hides the window;
 * once the run is over it closes itself and is deleted.
 */
#include "terminal/ui/UfmTermSync.h"

#include "ui_UfmTermSync.h"

#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/formtranslation.h"
#include "core/user.h"
#include "terminal/channel.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTime>

#include <algorithm>

// The open window: the constructor sets it, the destructor clears it when it still points at that
// window, and Execute builds a new one only while it is null.
TfmTermSync *fmTermSync = nullptr;

namespace {

// The main window's part, empty while no main window's services are there.
const TTermSyncHost &Host()
{
    // Static, so the reference returned stays valid; its callbacks are empty, which is why every
    // caller checks each one before calling it.
    static const TTermSyncHost none;
    return HasMainServices() ? MainServices().Links.TermSync : none;
}

// Both roles are set on column 0 only. A line has no ImageRole until its step ends, and LogLine
// and the delegate read that absence as ImageNone.
constexpr int KindRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int NarrowResultColumn = 40;
constexpr int ImageSize = 16;

// The result column is narrow, yet as wide as the widest progress, "100%",
// needs in the bold an open step is drawn in, the text starting where a
// result image centred in the column would.
int ResultColumnWidth(const QFont &Font)
{
    QFont bold = Font;
    bold.setBold(true);
    // Example: if "100%" is 30 px wide in bold, text is 32 and the width is max(40, 64 - 16 + 1) =
    // 49. The delegate starts the text (49 - 16) / 2 = 16 px into the column, which leaves 33 px
    // for it.
    const int text = QFontMetrics(bold).horizontalAdvance(QStringLiteral("100%")) + 2;
    return std::max(NarrowResultColumn, 2 * text - ImageSize + 1);
}

// A green tick on success, a red cross on failure, and for a step cut
// short a ring with a bar across in the colour of the warning that says why.
QPixmap ResultImage(int Image)
{
    QPixmap pix(ImageSize, ImageSize);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A cut step uses the warning kind's colour, so its image matches the line's colour once
    // TerminalEndAction sets that line's kind to KindWarning.
    const QColor colour = Image == TfmTermSync::ImageSuccess   ? QColor(0, 150, 0)
                          : Image == TfmTermSync::ImageFailure ? QColor(220, 0, 0)
                                                               : TfmTermSync::LogColor(TfmTermSync::KindWarning);
    // The ring uses a thinner pen (2) than the tick and the cross (3).
    QPen pen(colour, Image == TfmTermSync::ImageCut ? 2 : 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (Image == TfmTermSync::ImageSuccess) {
        QPainterPath path;
        path.moveTo(3, 8.5);
        path.lineTo(6.5, 12);
        path.lineTo(13, 4);
        p.drawPath(path);
    } else if (Image == TfmTermSync::ImageFailure) {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else {
        // The ring is inset 2 px in the 16 px square, and its bar runs across the middle row.
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
    }
    return pix;
}

// Draws the log's lines in place of the default drawing: colour and weight
// by kind, the result image (or the progress text) in the second column,
// and grid lines.
class TLogDelegate : public QStyledItemDelegate {
public:
    // Images is held by reference, so the list passed in (the window's im) has to outlive the
    // delegate.
    TLogDelegate(QTreeWidget *View, const QList<QPixmap> &Images)
        : QStyledItemDelegate(View), View(View), Images(Images)
    {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Kind and image are read from column 0 for both columns; a line with no image yet counts
        // as ImageNone, so its second column shows the progress text instead.
        const QModelIndex first = index.siblingAtColumn(0);
        const auto kind = static_cast<uint8_t>(first.data(KindRole).toInt());
        const int image = first.data(ImageRole).isValid() ? first.data(ImageRole).toInt() : TfmTermSync::ImageNone;

        p->save();
        // A selected row is filled with the highlight colour lightened, and the text is still
        // drawn over it in its kind's colour.
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect,
                        option.palette
                            .color((option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive,
                                   QPalette::Highlight)
                            .lighter(170));
        QFont font = option.font;
        font.setBold(TfmTermSync::LogBold(kind, image));
        p->setFont(font);
        p->setPen(TfmTermSync::LogColor(kind));

        if (index.column() == 0) {
            const QRect text = option.rect.adjusted(2, 0, -2, 0);
            // Column 0's text is cut with an ellipsis at the right rather than wrapped, 2 px in
            // from each edge.
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        } else {
            // Centres an image in the second column; the text starts where
            // such an image would.
            const int w0 = View->header()->sectionSize(0);
            const int w1 = View->header()->sectionSize(1);
            const int rowLeft = option.rect.left() - View->header()->sectionPosition(1);
            const int x = rowLeft + (2 * w0 + w1 - ImageSize) / 2;
            // Only an index inside Images draws an image; any other value, ImageNone included,
            // draws the column's text (the percent while the step runs, empty after).
            if (image >= 0 && image < Images.size())
                p->drawPixmap(x, option.rect.top() + (option.rect.height() - ImageSize) / 2, Images[image]);
            else
                p->drawText(QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        }

        // Grid lines are drawn on each cell's bottom and right edges in the palette's Mid colour.
        p->setPen(option.palette.color(QPalette::Mid));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->drawLine(option.rect.topRight(), option.rect.bottomRight());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least tall enough for the image plus 2 px and for the font plus 4 px.
        s.setHeight(std::max({s.height(), ImageSize + 2, QFontMetrics(option.font).height() + 4}));
        return s;
    }

private:
    QTreeWidget *View;
    const QList<QPixmap> &Images;
};

}  // namespace

// ---------------------------------------------------------------- window

void TfmTermSync::Execute(bool AutoMode)
{
    // The constructor registers the new window in fmTermSync. FillTerminals shows it unless
    // AutoMode, in which case it starts the run at once, hidden.
    if (!fmTermSync) {
        auto *window = new TfmTermSync(Host().Owner);
        window->AutoMode = AutoMode;
        window->FillTerminals();
    }
    // A manual call turns an existing window, even one running an automatic exchange, into a
    // manual one and brings it to the front.
    if (!AutoMode && fmTermSync) {
        fmTermSync->AutoMode = false;
        fmTermSync->show();
        fmTermSync->raise();
        fmTermSync->activateWindow();
    }
    const TTermSyncHost &host = Host();
    // The timer stays off while the window exists; the destructor turns it back on.
    if (host.SetAutoSyncTimer) host.SetAutoSyncTimer(false);
}

TfmTermSync::TfmTermSync(QWidget *Owner)
    : QDialog(Owner), ui(std::make_unique<Ui::fmTermSync>()), Run(new SyncRun(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    TranslateForm(this);
    fmTermSync = this;

    // The delegate draws Images[image], so this order has to follow the values of ImageSuccess,
    // ImageFailure and ImageCut.
    im << ResultImage(ImageSuccess) << ResultImage(ImageFailure) << ResultImage(ImageCut);
    ui->lvLog->setItemDelegate(new TLogDelegate(ui->lvLog, im));
    // Column widths are fixed: column 1 gets its computed width, and FitLogColumns gives column 0
    // the rest of the viewport.
    ui->lvLog->header()->setSectionResizeMode(QHeaderView::Fixed);
    ui->lvLog->setColumnWidth(1, ResultColumnWidth(ui->lvLog->font()));
    ui->lvLog->viewport()->installEventFilter(this);
    ui->lvTerm->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    // Writing the lists is offered only to a user holding that right.
    ui->cbSaveLists->setEnabled(CurrentUser && CurrentUser->HasRight(rightSyncWriteLists));

    Events.OnBeginAction = [this](TTerminal *s, const QString &n) { TerminalBeginAction(s, n); };
    Events.OnProgressAction = [this](TTerminal *s, int p) { TerminalProgressAction(s, p); };
    Events.OnEndAction = [this](TTerminal *s, bool whole) { TerminalEndAction(s, whole); };
    Events.OnError = [this](TTerminal *s, const QString &m) { TerminalError(s, m); };
    Events.OnWarning = [this](TTerminal *s, const QString &m) { TerminalWarning(s, m); };
    Events.OnInfo = [this](TTerminal *s, const QString &m) { TerminalInfo(s, m); };

    SyncRun::Listener run;
    run.terminalChosen = [this](int Index) { FocusTerm(Index); };
    run.attemptStarted = [this](TTerminal *Terminal) { RunAttemptStarted(Terminal); };
    run.exchangeFailed = [this](TTerminal *Terminal, const QString &Text) { TerminalError(Terminal, Text); };
    // A blank spacer line at the current indent ends each attempt.
    run.attemptOver = [this] { AddLog(QStringLiteral(" "), -1, KindInfo); };
    run.terminalOver = [this](int Index, bool Failed) { RunTerminalOver(Index, Failed); };
    run.runOver = [this] { RunOver(); };
    Run->setListener(std::move(run));

    connect(ui->btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(ui->btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(ui->cbSelAll, &QCheckBox::clicked, this, [this] { cbSelAllClick(); });
    connect(ui->lvTerm, &QTreeWidget::itemChanged, this, [this] { UpdateButtons(); });
}

TfmTermSync::~TfmTermSync()
{
    // Detaches from each terminal the window listened to, so that no event reaches a freed window.
    for (const TTermItem &t : Terms) t.Terminal->RemoveEvents(&Events);
    if (fmTermSync == this) fmTermSync = nullptr;
    const TTermSyncHost &host = Host();
    if (host.SetAutoSyncTimer) host.SetAutoSyncTimer(true);
    // The host's data is refreshed only after a manual window, not after an automatic run.
    if (!AutoMode && host.RefreshData) host.RefreshData();
    if (host.WindowDestroyed) host.WindowDestroyed();
}

void TfmTermSync::Abort() { Run->abort(); }

void TfmTermSync::FillTerminals()
{
    const TTermSyncHost &host = Host();
    // With no host, the list is empty and no terminal is shown.
    const QList<TTerminal *> all = host.Terminals ? host.Terminals() : QList<TTerminal *>();

    // One group per station name, compared and sorted without regard to case.
    QMap<QString, QString> names;
    // Keyed by the case-folded name, so names differing only in case share one heading, and the
    // last spelling inserted is the one shown. The QMap order sorts the headings.
    for (TTerminal *t : all) names.insert(t->AzsName.toCaseFolded(), t->AzsName);
    QMap<QString, QTreeWidgetItem *> groups;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        auto *group = new QTreeWidgetItem(ui->lvTerm, QStringList{it.value()});
        // A station heading is enabled only: it cannot be selected or ticked.
        group->setFlags(Qt::ItemIsEnabled);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setExpanded(true);
        groups.insert(it.key(), group);
    }

    // Blocks itemChanged so that UpdateButtons does not run once per added item; ShowPage calls it
    // at the end.
    QSignalBlocker block(ui->lvTerm);
    for (TTerminal *t : all) {
        // Inactive terminals are neither listed nor listened to.
        if (!(t->Flags & TTerminal::FlagActive)) continue;
        auto *item = new QTreeWidgetItem(groups.value(t->AzsName.toCaseFolded()), QStringList{t->Name});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, AutoMode ? Qt::Checked : Qt::Unchecked);
        // A terminal's position in Terms is the index SyncRun uses (StartRun passes them in this
        // order), and the index terminalChosen and terminalOver report.
        Terms.append({t, item});
        t->AddEvents(&Events);
    }
    // A station whose terminals are all inactive shows no empty heading.
    for (QTreeWidgetItem *group : std::as_const(groups)) group->setHidden(group->childCount() == 0);
    ui->lvTerm->expandAll();

    if (AutoMode) {
        ShowPage(PageLog);
    } else {
        ShowPage(PageSelect);
        show();
    }
}

// Index must be a valid position in Terms.
bool TfmTermSync::Ticked(int Index) const { return Terms[Index].Item->checkState(0) == Qt::Checked; }

void TfmTermSync::SetTicked(int Index, bool On)
{
    Terms[Index].Item->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
}

void TfmTermSync::FocusTerm(int Index)
{
    Focused = Index;
    // An index of -1 only records that no terminal is focused; the current item stays.
    if (Index >= 0) ui->lvTerm->setCurrentItem(Terms[Index].Item);
}

// An automatic run may start without the user's right to read terminals.
bool TfmTermSync::MayStartRun() const { return AutoMode || (CurrentUser && CurrentUser->HasRight(rightSyncRead)); }

void TfmTermSync::ShowPage(TPage Page)
{
    if (Page == PageSelect) {
        ui->pc->setCurrentWidget(ui->tsSelect);
        ui->lTitle->setText(Translate(QStringLiteral("Укажите терминалы, в которые следует записать данные")));
        ui->lTitle->setStyleSheet(QString());
        ui->btn1->hide();
        ui->btn2->setText(Translate(QStringLiteral("Выполнить")));
    } else {
        ui->pc->setCurrentWidget(ui->tsSave);
        // The log is cleared for each run, and Back stays disabled until RunOver.
        ui->lvLog->clear();
        ui->lTitle->setText(Translate(QStringLiteral("Запись данных...")));
        ui->lTitle->setStyleSheet(QString());
        ui->btn1->show();
        ui->btn1->setText(Translate(QStringLiteral("< Назад")));
        ui->btn1->setEnabled(false);
        ui->btn2->setEnabled(true);
        ui->btn2->setText(Translate(QStringLiteral("Отмена")));
        StartRun();
    }
    UpdateButtons();
}

void TfmTermSync::UpdateButtons()
{
    // Only the select page's buttons depend on the ticks.
    if (ui->pc->currentWidget() != ui->tsSelect) return;
    ui->btn1->setEnabled(false);
    bool any = false;
    for (int i = 0; i < Terms.size() && !any; ++i) any = Ticked(i);
    ui->btn2->setEnabled(any && MayStartRun());
}

void TfmTermSync::StartRun()
{
    // Every listed terminal is passed with its tick, so the indexes SyncRun reports match Terms.
    QList<TTerminal *> terminals;
    QVector<bool> chosen;
    for (int i = 0; i < Terms.size(); ++i) {
        terminals << Terms[i].Terminal;
        chosen << Ticked(i);
    }
    Run->start(terminals, chosen, ui->cbSaveLists->isChecked());
}

void TfmTermSync::RunAttemptStarted(TTerminal *Terminal)
{
    CurLogItem = -1;
    Indent = 0;
    // A second or later attempt on the same terminal is headed as a repeat.
    AddLog(QStringLiteral("Обмен данными с терминалом \"") + Terminal->Name + QLatin1Char('"') +
               (Run->attempt() > 1 ? QStringLiteral(" (повтор)") : QString()),
           0, KindBold);
    // Steps are logged at indent 1, and their numbering restarts with each attempt.
    Indent = 1;
    ActionNo = 0;
}

// A terminal that failed stays ticked, ready for another run.
void TfmTermSync::RunTerminalOver(int Index, bool Failed) { SetTicked(Index, Failed); }

void TfmTermSync::RunOver()
{
    // The duration is formatted from midnight. Example: a run of 83 s reads "00:01:23".
    const bool cancelled = Run->cancelled();
    const bool failed = Run->failed();
    AddLog(QStringLiteral(" "), -1, KindInfo);
    // Reports the errors of any terminal of the run, not only the last.
    if (cancelled)
        AddLog(QStringLiteral("Отменено"), 0, KindError);
    else if (failed)
        AddLog(QStringLiteral("Выполнено c ошибками"), 0, KindError);
    else
        AddLog(QStringLiteral("Выполнено за %1")
                   .arg(QTime(0, 0)
                            .addMSecs(int(Run->startTime().msecsTo(QDateTime::currentDateTime())))
                            .toString(QStringLiteral("hh:mm:ss"))),
               0, KindBold);
    // A failed or cancelled run must not read as a finished one.
    if (cancelled || failed) {
        ui->lTitle->setText(Translate(cancelled ? QStringLiteral("Загрузка данных прервана")
                                                : QStringLiteral("Загрузка данных завершена с ошибками")));
        ui->lTitle->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;"));
    } else {
        ui->lTitle->setText(Translate(QStringLiteral("Загрузка данных завершена")));
    }
    ui->btn1->setEnabled(true);
    ui->btn2->setText(Translate(QStringLiteral("Готово")));
    // A hidden window, whether automatic or closed during the run, closes itself here, and
    // closeEvent then deletes it.
    if (isVisible())
        ui->btn2->setFocus();
    else
        close();
}

void TfmTermSync::btn1Click()
{
    // Back works only once the run is over.
    if (ui->pc->currentWidget() == ui->tsSave && Run->state() == SyncRun::Over) ShowPage(PageSelect);
}

void TfmTermSync::btn2Click()
{
    if (ui->pc->currentWidget() == ui->tsSelect) {
        // Only the automatic run goes without the right to synchronise: a
        // window brought up for someone else's run cannot start another.
        if (MayStartRun()) ShowPage(PageLog);
    } else if (Run->state() != SyncRun::Over) {
        // While the run is going, the second button is Cancel.
        Run->cancel();
    } else {
        close();
    }
}

void TfmTermSync::cbSelAllClick()
{
    const bool on = ui->cbSelAll->isChecked();
    {
        // The ticks are set silently, and the repaint and the buttons' check follow once
        // afterwards.
        QSignalBlocker block(ui->lvTerm);
        for (int i = 0; i < Terms.size(); ++i) SetTicked(i, on);
    }
    ui->lvTerm->viewport()->update();
    UpdateButtons();
}

// ---------------------------------------------------------------- log

int TfmTermSync::AddLog(const QString &Text, int LineIndent, uint8_t Kind)
{
    // -1 means the current Indent; any other negative value gives no indent.
    if (LineIndent == -1) LineIndent = Indent;
    auto *item = new QTreeWidgetItem(
        ui->lvLog, QStringList{QString(2 * std::max(LineIndent, 0), QLatin1Char(' ')) + Text, QString()});
    item->setData(0, KindRole, Kind);
    FitLogColumns();
    ui->lvLog->setCurrentItem(item);
    ui->lvLog->scrollToItem(item);
    // The new line is always the last top-level item, so its index is the count minus one;
    // TerminalBeginAction keeps it in CurLogItem.
    return ui->lvLog->topLevelItemCount() - 1;
}

void TfmTermSync::FitLogColumns()
{
    // Column 0 fills the viewport beside column 1 and never goes below 0.
    ui->lvLog->setColumnWidth(0, std::max(0, ui->lvLog->viewport()->width() - ui->lvLog->columnWidth(1)));
}

bool TfmTermSync::eventFilter(QObject *Watched, QEvent *Event)
{
    // The event is only observed, never consumed.
    if (Watched == ui->lvLog->viewport() && Event->type() == QEvent::Resize) FitLogColumns();
    return QDialog::eventFilter(Watched, Event);
}

int TfmTermSync::LogCount() const { return ui->lvLog->topLevelItemCount(); }

TfmTermSync::TLogLine TfmTermSync::LogLine(int Index) const
{
    const QTreeWidgetItem *item = ui->lvLog->topLevelItem(Index);
    TLogLine line;
    // An index outside the log gives a default line.
    if (!item) return line;
    line.Text = item->text(0);
    line.Kind = static_cast<uint8_t>(item->data(0, KindRole).toInt());
    const QVariant image = item->data(0, ImageRole);
    line.Image = image.isValid() ? image.toInt() : ImageNone;
    line.Progress = item->text(1);
    return line;
}

bool TfmTermSync::LogBold(uint8_t Kind, int Image)
{
    return Kind == KindError || Kind == KindBold || Image == ImageFailure;
}

QColor TfmTermSync::LogColor(uint8_t Kind)
{
    switch (Kind) {
    case KindError: return QColor(255, 0, 0);
    case KindWarning: return QColor(128, 0, 0);
    default: return QColor(0, 0, 0);
    }
}

void TfmTermSync::TerminalBeginAction(TTerminal *, const QString &Name)
{
    // StepError is cleared for each step: TerminalError sets it, and TerminalEndAction reads it to
    // choose the image.
    StepError = false;
    CurStep = Name;
    ++ActionNo;
    CurLogItem = AddLog(QString::number(ActionNo) + QLatin1Char(' ') + Name, -1, KindBold);
    ++Indent;
}

void TfmTermSync::TerminalProgressAction(TTerminal *, int Percent)
{
    // Progress with no open step is dropped.
    if (CurLogItem != -1) ui->lvLog->topLevelItem(CurLogItem)->setText(1, QString::number(Percent) + QLatin1Char('%'));
}

void TfmTermSync::TerminalEndAction(TTerminal *, bool Whole)
{
    // An end with no open step is ignored.
    if (CurLogItem == -1) return;
    QTreeWidgetItem *item = ui->lvLog->topLevelItem(CurLogItem);
    item->setText(1, QString());
    // A step stopped before its work was done (a cancel during a list's
    // load, say) is not ticked: nothing of it may look done.
    const int image = StepError ? ImageFailure : Whole ? ImageSuccess : ImageCut;
    item->setData(0, ImageRole, image);
    // The failed step stays red, so that a later step's tick does not make
    // the run look good; a step cut short takes the colour of the warning
    // that tells why.
    item->setData(0, KindRole, image == ImageFailure ? KindError : image == ImageCut ? KindWarning : KindInfo);
    // The second column is drawn from column 0's roles, so the whole viewport is repainted rather
    // than only the changed cell.
    ui->lvLog->viewport()->update();
    CurLogItem = -1;
    CurStep.clear();
    --Indent;
}

void TfmTermSync::TerminalError(TTerminal *Sender, const QString &Msg)
{
    StepError = true;
    // With no sender, the run's current terminal is named. The first line stands at indent 0 and
    // the rest at 1.
    const QStringList lines = FailureText(Sender ? Sender : Run->current(), CurStep, Msg);
    for (int i = 0; i < lines.size(); ++i) AddLog(lines[i], i == 0 ? 0 : 1, KindError);
}

QStringList TfmTermSync::FailureText(const TTerminal *Terminal, const QString &Step, const QString &Msg)
{
    // A message of several lines (a port's failure: the operator's sentence,
    // the system's text beneath) keeps its lines, the first one leading.
    QStringList lines = Msg == QStringLiteral("Таймаут")
                            ? QStringList{QStringLiteral("Таймаут: терминал не ответил вовремя")}
                            : Msg.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An empty message, or one made only of line breaks, still gives one line.
    if (lines.isEmpty()) lines << Msg;
    // A sentence too long for the log's column (its bold red type) goes on
    // in lines of their own rather than out of sight: what it tells the
    // operator to do comes at its end.
    constexpr int kLineChars = 44;
    // Lines inserted here are checked again by later passes. Example: a 60-character line whose
    // last space at or before index 44 is at 40 keeps its first 40 characters, and the remaining
    // 19 become the next line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() <= kLineChars) continue;
        const qsizetype cut = lines[i].lastIndexOf(QLatin1Char(' '), kLineChars);
        // A line with no space to break at, or whose only one is at position 0, stays long.
        if (cut <= 0) continue;
        lines.insert(i + 1, lines[i].mid(cut + 1));
        lines[i].truncate(cut);
    }
    if (!Terminal) return lines;
    // The terminal is named, and the step too when one is open.
    lines << (Step.isEmpty() ? QStringLiteral("терминал \"%1\"").arg(Terminal->Name)
                             : QStringLiteral("терминал \"%1\", шаг \"%2\"").arg(Terminal->Name, Step));
    if (const TComPortChannel *channel = Terminal->Channel) {
        // A modem link also names the dialled number; a plain serial link names only its port and
        // device.
        if (dynamic_cast<const TModemChannel *>(channel))
            lines << QStringLiteral("модем на COM%1: %2, номер %3")
                         .arg(channel->PortNo)
                         .arg(channel->DevicePath(), Terminal->Tel);
        else
            lines << QStringLiteral("COM%1: %2").arg(channel->PortNo).arg(channel->DevicePath());
    }
    return lines;
}

QString TfmTermSync::Title() const { return ui->lTitle->text(); }

void TfmTermSync::TerminalWarning(TTerminal *, const QString &Msg) { AddLog(Msg, -1, KindWarning); }

void TfmTermSync::TerminalInfo(TTerminal *, const QString &Msg) { AddLog(Msg, -1, KindInfo); }

// ---------------------------------------------------------------- closing

void TfmTermSync::closeEvent(QCloseEvent *Event)
{
    // A run goes on behind a closed window; the window goes when it ends.
    if (ui->pc->currentWidget() == ui->tsSave && Run->state() != SyncRun::Over) {
        // The window only hides; RunOver calls close when the run is over, and that close is
        // accepted.
        Event->ignore();
        hide();
        return;
    }
    Event->accept();
    // Deleted later, so the destructor's detaching and timer restart run after the event is
    // handled.
    deleteLater();
}

// Escape goes through close, so closeEvent's rule applies to it as well.
void TfmTermSync::reject() { close(); }
