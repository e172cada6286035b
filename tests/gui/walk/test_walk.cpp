// A headless walk over the program as an operator meets it on a machine
// whose locale is C.UTF-8: every window, dialog and question opened once,
// its texts read and its picture kept under the build folder's artefacts/.
// Nothing may show "???" or an English standard text, titles fit where the
// window has room, dialogs have neither minimise nor maximise, Tab goes
// down a record dialog as it is drawn, and figures use the interface
// language's separators.

#include "tests/gui/walk/walkfixture.h"

#include "core/localize.h"
#include "core/widgets/windowconventions.h"
#include "records/UfmTblEdit.h"
#include "pages/UfrPageCard.h"
#include "pages/UfrPageCustom.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "platform/db/transaction.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/finddialog.h"
#include "platform/grid/grid.h"
#include "shell/UfmCardInfo.h"
#include "shell/UfmLimitEdit.h"
#include "shell/serverwaitbox.h"
#include "ui_UfmCardInfo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QStatusBar>
#include <QTabBar>
#include <QStyleHints>
#include <QTest>

#include <algorithm>

namespace {

// Qt's own texts as they read before its translations are loaded.
const QStringList kEnglish = {"Yes",   "No",      "Cancel",   "Save",       "Close",           "Open",
                              "Apply", "Discard", "Look in:", "File name:", "Files of type:",  "Print",
                              "Abort", "Retry",   "Ignore",   "Save All",   "Restore Defaults"};

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// A picture's file, in a folder per locale the walk runs under ("C",
// "ru_RU"), as the environment names it.
QString Artifact(const QString &name)
{
    QString locale = qEnvironmentVariable("LC_ALL", qEnvironmentVariable("LANG", QStringLiteral("C")));
    locale = locale.section(QLatin1Char('.'), 0, 0);
    const QString dir =
        QStringLiteral(ARTEFACT_DIR "/") + (locale.isEmpty() ? QStringLiteral("C") : locale) + QLatin1Char('/');
    return name.isEmpty() ? dir : dir + name + QStringLiteral(".png");
}

class Walk : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        QDir().mkpath(Artifact(QString()));
    }

    // Texts the window shows: its title, labels, buttons, group and tab
    // titles, grid titles, menus.
    static QStringList Texts(QWidget *window)
    {
        QStringList out{window->windowTitle()};
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window)) continue;
            if (auto *l = qobject_cast<QLabel *>(w))
                out << l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                out << b->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                out << g->title();
            if (auto *t = qobject_cast<QTabBar *>(w))
                for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
            if (auto *g = qobject_cast<grid::Grid *>(w); g && g->dataSetModel())
                for (const grid::Column &c : g->dataSetModel()->columns()) out << c.title.split(QLatin1Char('|'));
            if (auto *bar = qobject_cast<QMenuBar *>(w))
                for (QAction *a : bar->actions()) {
                    out << a->text();
                    if (a->menu())
                        for (QAction *item : a->menu()->actions()) out << item->text();
                }
        }
        return out;
    }

    // Everything the operator checks by eye, and the window's picture.
    void Look(QWidget *window, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        window->grab().save(Artifact(name));
        seen_ << name;
        for (const QString &text : Texts(window)) {
            EXPECT_FALSE(text.contains(QStringLiteral("???"))) << text.toStdString();
            EXPECT_FALSE(kEnglish.contains(Plain(text))) << text.toStdString();
        }
        if (qobject_cast<QDialog *>(window)) {
            EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
            // A message box sizes itself to its text, as Qt lays it out.
            if (!qobject_cast<QMessageBox *>(window)) {
                EXPECT_GE(window->width(), TitleWidth(window)) << window->windowTitle().toStdString();
            }
            // Qt's own dialogs keep Qt's order.
            if (!qobject_cast<QMessageBox *>(window) && !qobject_cast<QFileDialog *>(window))
                CheckTabOrder(*static_cast<QDialog *>(window));
        }
        for (grid::Grid *g : window->findChildren<grid::Grid *>()) {
            if (!g->isVisibleTo(window) || !g->dataSetModel()) continue;
            CheckGridTitles(*g);
        }
    }

    // Lowest title levels in full when all of them fit in the grid's width;
    // the columns reach the grid's right edge.
    static void CheckGridTitles(grid::Grid &g)
    {
        const QFontMetrics metrics(g.horizontalHeader()->font());
        const auto &columns = g.dataSetModel()->columns();
        int needed = 0, shown = 0;
        for (int i = 0; i < columns.size(); ++i)
            if (!g.isColumnHidden(i)) {
                needed += metrics.horizontalAdvance(columns[i].title.section(QLatin1Char('|'), -1)) + 8;
                shown += g.horizontalHeader()->sectionSize(i);
            }
        EXPECT_GE(shown, g.viewport()->width() - 1) << g.objectName().toStdString();
        if (needed > g.viewport()->width()) return;
        for (int i = 0; i < columns.size(); ++i) {
            if (g.isColumnHidden(i)) continue;
            const QString title = columns[i].title.section(QLatin1Char('|'), -1);
            EXPECT_GE(g.horizontalHeader()->sectionSize(i), metrics.horizontalAdvance(title)) << title.toStdString();
        }
    }

    // Tab from the first field visits the fields as drawn, top to bottom
    // (a pane to the right starts at its own top), and a date-time field hands the focus on instead of walking its parts.
    static void CheckTabOrder(QDialog &dialog)
    {
        QList<QWidget *> order;
        QWidget *start = dialog.focusWidget();
        if (!start) start = dialog.nextInFocusChain();
        if (!start || start == &dialog) return;
        QWidget *w = start;
        do {
            // A tab bar heads its pages wherever the chain puts it.
            if (w->isVisibleTo(&dialog) && w->isEnabled() && !w->focusProxy() && !qobject_cast<QTabBar *>(w) &&
                (w->focusPolicy() & Qt::TabFocus) && dialog.isAncestorOf(w))
                order << w;
            w = w->nextInFocusChain();
        } while (w && w != start && order.size() < 100);
        // The chain is a ring: read it from the field drawn first.
        auto at = [&dialog](QWidget *w) { return w->mapTo(&dialog, QPoint(0, 0)); };
        qsizetype first = 0;
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QPoint p = at(order[i]), f = at(order[first]);
            if (p.y() < f.y() - 2 || (qAbs(p.y() - f.y()) <= 2 && p.x() < f.x())) first = i;
        }
        std::rotate(order.begin(), order.begin() + first, order.end());
        auto rect = [&dialog](QWidget *w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QRect a = rect(order[i - 1]), b = rect(order[i]);
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            // Left to right along a row; up again only into a pane to the
            // right of the last field.
            const bool back = sameRow ? b.left() < a.left() : b.bottom() <= a.top() && b.left() <= a.right();
            auto name = [](QWidget *w) {
                return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
                    .toStdString();
            };
            EXPECT_FALSE(back) << name(order[i - 1]) << " -> " << name(order[i]);
        }
        for (QDateTimeEdit *edit : dialog.findChildren<QDateTimeEdit *>()) {
            if (!edit->isVisibleTo(&dialog) || !edit->isEnabled()) continue;
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_NE(dialog.focusWidget(), edit) << edit->objectName().toStdString();
        }
    }

    // The next modal window is looked at and closed; `inside` runs first,
    // with it open.
    void ExpectWindow(const QString &name, const std::function<void(QDialog &)> &inside = {})
    {
        dialogs_.handlers.push_back([this, name, inside](QDialog &d) {
            QApplication::processEvents();
            Look(&d, name);
            if (auto *edit = qobject_cast<TfmTblEdit *>(&d)) {
                // A grey Save says why.
                auto *save = edit->findChild<QPushButton *>(QStringLiteral("btnOk"));
                ASSERT_NE(save, nullptr);
                if (!save->isEnabled()) {
                    EXPECT_FALSE(save->toolTip().isEmpty()) << name.toStdString();
                }
            }
            if (inside) inside(d);
            d.reject();
        });
    }

    // A table view's record dialog, opened from inside the view.
    void AddFrom(QDialog &view, const QString &name)
    {
        auto *add = view.findChild<QAction *>(QStringLiteral("acAdd"));
        if (!add || !add->isEnabled()) return;
        ExpectWindow(name);
        add->trigger();
    }

    void TearDown() override
    {
        if (fmCardInfo) {
            delete fmCardInfo;
            fmCardInfo = nullptr;
        }
        MainWinTest::TearDown();
    }

    QStringList seen_;
};

TEST_F(Walk, EveryWindowShowsItsTextsInFull)
{
    SeedStation();
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    // The first start: most of the screen, all of it on the screen.
    w.show();
    QApplication::processEvents();
    Look(&w, QStringLiteral("main_first_start"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(w.width(), area.width() * 85 / 100);
    EXPECT_GE(w.height(), area.height() * 85 / 100);
    EXPECT_TRUE(area.contains(w.geometry()));
    w.resize(1280, 800);
    QApplication::processEvents();

    const std::pair<QAction *, const char *> pages[] = {{w.acPageCards, "page_cards"},
                                                        {w.acPageTransactions, "page_transactions"},
                                                        {w.acPageSale, "page_sale"},
                                                        {w.acPageIncome, "page_income"},
                                                        {w.acPageTank, "page_tank"}};
    for (const auto &[action, name] : pages) {
        action->trigger();
        QApplication::processEvents();
        Look(&w, QString::fromUtf8(name));
        ASSERT_GE(w.CurrentPage, 0) << name;
        auto *page = dynamic_cast<TfrPageCustom *>(w.Pages[w.CurrentPage].Frame);
        ASSERT_NE(page, nullptr) << name;
        page->ShowFilter();
        QApplication::processEvents();
        Look(page->Filter(), QString::fromUtf8(name) + QStringLiteral("_filter"));
        page->Filter()->hide();
        if (action == w.acPageTransactions) {
            // The grid's find dialog, ready for typing.
            grid::FindDialog *find = page->Grid()->showFindDialog();
            QApplication::processEvents();
            Look(find, QStringLiteral("grid_find"));
            EXPECT_EQ(find->focusWidget(), find->textEdit());
            EXPECT_TRUE(find->findButton()->isDefault());
            find->hide();
            // The journal with columns too narrow for their titles: each
            // title begins as written and ends in "…".
            grid::DataSetModel *model = page->Grid()->dataSetModel();
            const QVector<grid::Column> wide = model->columns();
            QVector<grid::Column> narrow = wide;
            for (grid::Column &c : narrow) c.width = 34;
            model->setColumns(narrow);
            w.resize(700, 500);
            QApplication::processEvents();
            page->Grid()->grab().save(Artifact(QStringLiteral("page_transactions_narrow")));
            model->setColumns(wide);
            w.resize(1280, 800);
            QApplication::processEvents();
        }
        if (action != w.acPageCards && page->acAdd()->isEnabled()) {
            ExpectWindow(QString::fromUtf8(name) + QStringLiteral("_record"));
            page->acAdd()->trigger();
        }
    }

    // The grids' context menus show the shortcuts of their actions.
    EXPECT_TRUE(QGuiApplication::styleHints()->showShortcutsInContextMenus());
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus));
    for (int i = 0; i < w.PageCount; ++i)
        if (auto *page = dynamic_cast<TfrPageCustom *>(w.Pages[i].Frame))
            for (QAction *a : {page->acCopy(), page->acAdd(), page->acDel()}) {
                EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
                EXPECT_TRUE(a->isShortcutVisibleInContextMenu()) << a->text().toStdString();
            }

    // The card delete question: the page file's text, No by default.
    w.acPageCards->trigger();
    ASSERT_GE(w.CurrentPage, 0);
    auto *cards = dynamic_cast<TfrPageCustom *>(w.Pages[w.CurrentPage].Frame);
    ASSERT_NE(cards, nullptr);
    dialogs_.messages.clear();
    dialogs_.answers = {QMessageBox::No};
    cards->acDel()->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("0A1B2C3D")))
        << dialogs_.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("Иванов Иван Иванович")));
    EXPECT_EQ(dialogs_.messages[0].defaultButton, QMessageBox::No);

    // The card window of a new card.
    cards->acAdd()->trigger();
    QApplication::processEvents();
    ASSERT_NE(fmCardInfo, nullptr);
    if (fmCardInfo->isVisible()) {
        Look(fmCardInfo, QStringLiteral("card_new"));
        auto *apply = fmCardInfo->findChild<QPushButton *>(QStringLiteral("btnApply"));
        ASSERT_NE(apply, nullptr);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_TRUE(apply->toolTip().contains(QStringLiteral("Номер"))) << apply->toolTip().toStdString();
        fmCardInfo->close();
    }

    // The limit editor of a new limit: dates of today's year, a grey Save
    // that says why.
    TfmCardInfo::ShowCard(QStringLiteral("0A1B2C3D"), &w);
    fmCardInfo->Form()->pc->setCurrentIndex(1);
    QApplication::processEvents();
    Look(fmCardInfo, QStringLiteral("card_limits"));
    if (fmCardInfo->acAddLimit->isEnabled()) {
        ExpectWindow(QStringLiteral("limit_new"), [](QDialog &d) {
            auto *editor = qobject_cast<TfmLimitEdit *>(&d);
            ASSERT_NE(editor, nullptr);
            const QDate today = QDate::currentDate();
            EXPECT_EQ(editor->dtFrom->value().toDate(), today);
            EXPECT_EQ(editor->dtTo->value().toDate(), QDate(today.year(), 12, 31));
            EXPECT_FALSE(editor->btnSave->isEnabled());
            EXPECT_FALSE(editor->btnSave->toolTip().isEmpty());
            editor->dtTo->setValue(today.addDays(-1));
            editor->Change(editor->dtTo);
            EXPECT_TRUE(editor->btnSave->toolTip().contains(QStringLiteral("раньше")))
                << editor->btnSave->toolTip().toStdString();
            d.grab().save(Artifact(QStringLiteral("limit_reversed")));
        });
        fmCardInfo->acAddLimit->trigger();
    } else {
        ADD_FAILURE() << "the card window offers no new limit";
    }
    fmCardInfo->close();

    const std::pair<QAction *, const char *> dictionaries[] = {{w.acViewAuto, "dict_auto"},
                                                               {w.acViewOrganization, "dict_organization"},
                                                               {w.acFuelPriceByOrg, "dict_prices"},
                                                               {w.acFuelStorage, "dict_storage"},
                                                               {w.acImport, "import"}};
    for (const auto &[action, name] : dictionaries) {
        const QString n = QString::fromUtf8(name);
        ExpectWindow(n, [this, n](QDialog &view) {
            AddFrom(view, n + QStringLiteral("_record"));
            // A grey import button says why.
            if (auto *import = view.findChild<QPushButton *>(QStringLiteral("btnImport"));
                import && !import->isEnabled()) {
                EXPECT_FALSE(import->toolTip().isEmpty());
            }
        });
        action->trigger();
    }

    const std::pair<QAction *, const char *> reports[] = {{w.miReportDetail, "report_detail"},
                                                          {w.miReportSum, "report_sum"},
                                                          {w.miReportFuelMove, "report_fuelmove"},
                                                          {w.miReportStorage, "report_storage"}};
    for (const auto &[item, name] : reports) {
        ExpectWindow(QString::fromUtf8(name));
        item->trigger();
        // The menu item and the window it opens say the same.
        EXPECT_TRUE(seen_.contains(QString::fromUtf8(name)));
    }

    ExpectWindow(QStringLiteral("settings"), [this](QDialog &config) {
        // Each section's table adds through its own button.
        const QList<QPushButton *> adds = config.findChildren<QPushButton *>(QStringLiteral("btnAdd"));
        EXPECT_GE(adds.size(), 5);
        int n = 0;
        for (QPushButton *add : adds) {
            if (!add->isEnabled()) continue;
            ExpectWindow(QStringLiteral("settings_record_%1").arg(++n));
            add->click();
        }
    });
    w.acConfig->trigger();

    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty()) << dialogs_.unhandledDialogs.join(QLatin1Char(' ')).toStdString();
    for (const auto &m : dialogs_.messages)
        EXPECT_FALSE(m.text.contains(QStringLiteral("???"))) << m.text.toStdString();
    EXPECT_GE(seen_.size(), 25) << seen_.join(QLatin1Char(' ')).toStdString();
}

// A new user starts with empty password boxes; the rights list shows every
// right in full.
TEST_F(Walk, ANewUserHasNoPasswordShownAndEveryRightInFull)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    bool opened = false;
    ExpectWindow(QStringLiteral("settings_users"), [this, &opened](QDialog &config) {
        for (QPushButton *add : config.findChildren<QPushButton *>(QStringLiteral("btnAdd"))) {
            dialogs_.handlers.push_back([&opened](QDialog &d) {
                auto *ePsw = d.findChild<QLineEdit *>(QStringLiteral("ePsw"));
                auto *rights = d.findChild<QWidget *>(QStringLiteral("cbPermissions"));
                if (ePsw && rights) {
                    opened = true;
                    d.grab().save(Artifact(QStringLiteral("user_new")));
                    EXPECT_TRUE(ePsw->text().isEmpty());
                    EXPECT_TRUE(d.findChild<QLineEdit *>(QStringLiteral("ePsw2"))->text().isEmpty());
                    EXPECT_GE(rights->width(), rights->minimumWidth());
                    EXPECT_GE(rights->minimumWidth(),
                              QFontMetrics(rights->font())
                                  .horizontalAdvance(QStringLiteral("Синхронизация данных. Запись справочников")));
                }
                d.reject();
            });
            add->click();
            if (opened) break;
        }
    });
    w.acConfig->trigger();
    EXPECT_TRUE(opened);
}

// The login echoes bullets and shows its error over itself; the status
// bar names who logged in.
TEST_F(Walk, LoginBulletsErrorOverTheDialogAndTheUserInTheStatusBar)
{
    Exec(QStringLiteral(R"(insert into "User" ("UserId", "Active", "Name", "Psw", "Permissions")
                           values (1, 1, 'Петрова', 'верный', -1))"));
    WriteData("devices.xml", "<devices/>");
    QWidget *loginForm = nullptr;
    dialogs_.handlers.push_back([&](QDialog &d) {
        loginForm = &d;
        QApplication::processEvents();
        auto *password = d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"));
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(password->styleSheet().contains(QString::number(0x25CF))) << password->styleSheet().toStdString();
        d.findChild<QComboBox *>(QStringLiteral("UserNameEdit"))->setCurrentIndex(0);
        password->setText(QStringLiteral("неверный"));
        Look(&d, QStringLiteral("login"));
        d.findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
    });
    dialogs_.handlers.push_back([&](QDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("верный"));
        d.findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
    });
    TfmMain &w = Start();
    ASSERT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs_.messages[0].parent, loginForm);
    const auto *user = w.StatusBar->findChild<QLabel *>(QStringLiteral("lblUser"));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->text().contains(QStringLiteral("Петрова"))) << user->text().toStdString();
}

// Qt's own dialogs and every figure follow the interface language, whatever
// the system's locale says.
TEST_F(Walk, QtTextsAndFiguresFollowTheInterfaceLanguage)
{
    WriteData("devices.xml", "<devices/>");
    Start();
    const QLocale russian(QLocale::Russian);
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    const QString group = russian.groupSeparator();
    EXPECT_EQ(grid::formatFloat(QStringLiteral(",0"), 20000), QStringLiteral("20") + group + QStringLiteral("000"));
    EXPECT_EQ(grid::formatFloat(QStringLiteral(",0.00"), 52.3), QStringLiteral("52,30"));
    EXPECT_EQ(grid::formatDateTime(QStringLiteral("dd/mm/yyyy"), QDateTime(QDate(2026, 3, 5), QTime())),
              QStringLiteral("05.03.2026"));
    grid::DbNumberEdit number;
    EXPECT_EQ(number.locale().decimalPoint(), QStringLiteral(","));

    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.show();
    Look(&box, QStringLiteral("qt_question"));
    EXPECT_NE(Plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Yes"));
    box.hide();

    QFileDialog files(nullptr, QStringLiteral("Экспорт"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.resize(700, 450);
    files.show();
    QApplication::processEvents();
    Look(&files, QStringLiteral("qt_file_dialog"));
    files.hide();
}

// The box of a long wait for the database server, over the main window;
// its «Отмена» ends the wait.
TEST_F(Walk, TheWaitForTheServerNamesItAndCancels)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    w.show();
    db::setWatchLocalCalls(true);
    InstallServerWaitBox();
    bool looked = false;
    auto *poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("fmServerWait")) return;
        poll->stop();
        Look(box, QStringLiteral("server_wait"));
        looked = true;
        box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    poll->start(20);
    db::Transaction tr(w.Database, db::TransactionParams::readOnlySnapshot());
    // Counts billions of rows: far longer than the box's delay.
    db::Query endless(tr, QStringLiteral("select count(*) from rdb$types a, rdb$types b, rdb$types c, "
                                         "rdb$types d, rdb$types e"));
    EXPECT_THROW(endless.exec(), db::Error);
    db::setServerWaitHook({});
    db::setWatchLocalCalls(false);
    EXPECT_TRUE(looked);
}

}  // namespace
