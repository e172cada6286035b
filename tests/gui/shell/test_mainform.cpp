/*
 * Checks two things about the main window: the caption of an error box shown before the language
 * is read, and the menu and tool bar layout of a TfmMain built on a fresh schema database. The
 * Items helper flattens a list of actions into visible texts, with "-" for each separator, so a
 * whole menu compares as one list. Screenshots of the window and of two of its open menus are
 * saved to ARTEFACT_DIR.
 */
#include "core/user.h"
#include "tests/support/scripteddialogs.h"
#include "shell/JvLoginForm.h"
#include "shell/UfmMain.h"
#include "shell/program.h"
#include "testdata.h"
#include "ui_UfmMain.h"
#include "tests/support/testdatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// What a menu or tool bar offers: item texts in order, "-" for a separator;
// hidden items are left out.
QStringList Items(const QList<QAction *> &actions)
{
    // A submenu action counts by its menu's title, and hidden actions are skipped, so only what
    // the user can see is compared.
    QStringList items;
    for (QAction *a : actions)
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->title() : a->text());
    return items;
}

// A box said before the language is read (the data folder, config.ini)
// carries the main window's caption as its form has it, not the name of
// the user's data location.
TEST(MainForm, BoxesBeforeTheLanguageCarryTheWindowsCaption)
{
    const QString name = QCoreApplication::applicationName();
    const QString display = QGuiApplication::applicationDisplayName();
    // Called before the form is set up. The application name and display name it may change are
    // saved above and restored below.
    NameProgram();
    QMainWindow form;
    Ui::fmMain ui;
    ui.setupUi(&form);
    // The real box, answered as an operator does.
    DialogService *scripted = SetDialogService(nullptr);
    QString title;
    // A zero-delay timer runs inside the box's own event loop, reads its title and clicks OK, so
    // ShowError can return.
    QTimer::singleShot(0, [&title] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    ShowError(QStringLiteral("Не удалось прочитать файл настроек «config.ini»."), nullptr);
    SetDialogService(scripted);
    // Restored so later tests see the names as they were before NameProgram.
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(display);
    EXPECT_EQ(title, form.windowTitle());
    EXPECT_EQ(title, QStringLiteral("Учет топливных карт"));
}

TEST(MainForm, MenusAndToolBarAsLaidOut)
{
    TestDataDir data;
    ScriptedDialogs dialogs;
    // The window needs a database in the data folder before it is built.
    ASSERT_TRUE(PlaceSchemaDatabase(data.path() + QStringLiteral("db.fdb")));

    TfmMain w;
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messageTexts().join('\n').toStdString();
    // Building the window is expected to leave a current user set.
    ASSERT_TRUE(CurrentUser);
    const QList<QAction *> menus = w.menuBar()->actions();
    EXPECT_EQ(Items(menus), QStringList({"База данных", "Вид", "Справочники", "Журналы", "Отчеты", "Сервис"}));
    const QList<QStringList> expected = {
        {"В Excel...", "Печать", "-", "Импорт данных", "-", "Установить фильтр", "Обновить данные", "-", "Выход"},
        {"Топливные карты", "Журнал операций по картам", "Выдача топлива", "Прием топлива", "Состояние резервуаров"},
        {"Автомобили", "Организации", "Цены на топливо"},
        {"Ответственное хранение"},
        {"Детальный отчет по отгрузке", "Сводный отчет", "Отчет о движении ГСМ", "Ответственное хранение"},
        {"Настройки", "-", "Синхронизация данных"},
    };
    // Asserted first, so expected[i] stays in range in the loop.
    ASSERT_EQ(menus.size(), expected.size());
    for (qsizetype i = 0; i < menus.size(); ++i)
        EXPECT_EQ(Items(menus[i]->menu()->actions()), expected[i]) << menus[i]->text().toStdString();
    auto *toolBar = w.findChild<QToolBar *>(QStringLiteral("ToolBar"));
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(Items(toolBar->actions()),
              QStringList({"Топливные карты", "Журнал операций по картам", "-", "Выдача топлива", "Прием топлива",
                           "Состояние резервуаров", "-", "Обновить данные", "Установить фильтр", "-", "В Excel...",
                           "Печать", "-"}));
    EXPECT_EQ(w.lblHeader->text(), QStringLiteral("Топливные карты"));

    // Pictures of the window, alone and with its first menu and its reports
    // menu open, for a person to look at.
    w.show();
    EXPECT_TRUE(w.grab().save(QStringLiteral(ARTEFACT_DIR "/mainwindow.png")));
    // Index 0 is the first menu and 4 is the reports menu, as listed in the expected texts above.
    for (const auto &[index, file] : {std::pair{0, "mainwindow-menu.png"}, std::pair{4, "mainwindow-reports.png"}}) {
        QMenu *open = menus[index]->menu();
        // The point just below the menu-bar item, in window coordinates, is where the open menu is
        // painted.
        const QPoint at = w.menuBar()->actionGeometry(menus[index]).bottomLeft() + w.menuBar()->pos();
        open->popup(w.mapToGlobal(at));
        // An open menu is a separate top-level window and does not appear in the window's own
        // grab, so its picture is painted onto the window's picture.
        QPixmap shot = w.grab();
        const QPixmap menu = open->grab();
        QPainter(&shot).drawPixmap(at, menu);
        open->hide();
        EXPECT_TRUE(shot.save(QStringLiteral(ARTEFACT_DIR "/") + QString::fromLatin1(file)));
    }

    w.close();
    // Clears the user the window's construction set, so other tests do not inherit it.
    CurrentUser.reset();
}

}  // namespace
