#pragma once

// The synchronisation window: the choice of terminals, then the run
// (terminal/syncrun.h) shown as a log built from the terminals' listener
// events.

#include "core/windowlinks.h"
#include "terminal/syncrun.h"
#include "terminal/terminal.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class fmTermSync;
}
class QTreeWidgetItem;
class TfmTermSync;

// The window reaches the main window through the main window's services
// (TWindowLinks::TermSync, core/windowlinks.h); without them it lists no
// terminals and calls nothing back.

// The one synchronisation window, null when there is none. While it exists
// the main window refuses to close and brings it up with Execute(false).
extern TfmTermSync *fmTermSync;

class TfmTermSync : public QDialog {
public:
    // Main thread. Creates the window when there is none (hidden and running
    // at once in automatic mode); a manual call shows it and from then on it
    // behaves as a manual window.
    static void Execute(bool AutoMode);

    ~TfmTermSync() override;

    // The program is ending: the run stops as by Cancel, its terminal's
    // link stops waiting for good, and no further attempt follows.
    void Abort();

    enum TPage { PageSelect, PageLog };
    enum : uint8_t { KindInfo = 0, KindError = 1, KindWarning = 2, KindBold = 3 };
    // A step stopped before its work was done shows neither success nor
    // failure: it was cut short.
    enum : int { ImageNone = -1, ImageSuccess = 0, ImageFailure = 1, ImageCut = 2 };

    // One line of the run log as it is drawn.
    struct TLogLine {
        QString Text;  // two blanks per indentation level, then the text
        uint8_t Kind = KindInfo;
        int Image = ImageNone;
        QString Progress;  // the second column's text
    };
    int LogCount() const;
    TLogLine LogLine(int Index) const;
    // How a line of a kind is drawn.
    static bool LogBold(uint8_t Kind, int Image);
    static QColor LogColor(uint8_t Kind);
    // An exchange's error as the log shows it, in lines short enough for the
    // window: the error (for a time-out, that the terminal did not answer),
    // the terminal with the step under way, and the line: COM number and the
    // device it stands for.
    static QStringList FailureText(const TTerminal *Terminal, const QString &Step, const QString &Msg);
    QString Title() const;

    // Where the run is: none yet, a terminal is running, one has finished,
    // run over.
    SyncRun::State Step() const { return Run->state(); }
    bool AutoMode = false;

private:
    explicit TfmTermSync(QWidget *Owner);

    struct TTermItem {
        TTerminal *Terminal;
        QTreeWidgetItem *Item;
    };

    void FillTerminals();
    void ShowPage(TPage Page);
    void UpdateButtons();
    void StartRun();
    void RunAttemptStarted(TTerminal *Terminal);
    void RunTerminalOver(int Index, bool Failed);
    void RunOver();
    bool MayStartRun() const;
    void btn1Click();
    void btn2Click();
    void cbSelAllClick();
    bool Ticked(int Index) const;
    void SetTicked(int Index, bool On);
    void FocusTerm(int Index);

    int AddLog(const QString &Text, int LineIndent, uint8_t Kind);
    void FitLogColumns();
    void TerminalBeginAction(TTerminal *Sender, const QString &Name);
    void TerminalProgressAction(TTerminal *Sender, int Percent);
    void TerminalEndAction(TTerminal *Sender, bool Whole);
    void TerminalError(TTerminal *Sender, const QString &Msg);
    void TerminalWarning(TTerminal *Sender, const QString &Msg);
    void TerminalInfo(TTerminal *Sender, const QString &Msg);

    void closeEvent(QCloseEvent *Event) override;
    void reject() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    std::unique_ptr<Ui::fmTermSync> ui;
    QList<QPixmap> im;       // result images: 0 success, 1 failure, 2 cut short
    QList<TTermItem> Terms;  // the main window's order, which the run follows
    int Focused = -1;        // index in Terms of the terminal the run is at

    SyncRun *Run;  // a child of the window
    TTerminalEvents Events;
    bool StepError = false;  // the open log step reported an error
    int ActionNo = 0;
    int CurLogItem = -1;
    QString CurStep;  // the step under way, empty between steps
    int Indent = 0;
};
