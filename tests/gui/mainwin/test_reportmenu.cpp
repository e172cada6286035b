#include "platform/report/uitexts.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QAction>
#include <QDialog>

// Each item of the menu "Отчеты" opens its report dialog modally; the menu
// names the reports shortly, the windows keep their own captions.
TEST_F(MainWinTest, ReportMenuOpensTheReportDialogs)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    struct Item {
        QAction *item;
        const char *text, *title;
    };
    const Item items[] = {{w.miReportDetail, "Детальный отчет по отгрузке", "Детальный отчет по отгрузке"},
                          {w.miReportSum, "Сводный отчет", "Итоговый отчет по реализации"},
                          {w.miReportFuelMove, "Отчет о движении ГСМ", "Журнал движения ГСМ"},
                          {w.miReportStorage, "Ответственное хранение", "Ответственное хранение"}};
    for (const auto &[item, text, title] : items) {
        EXPECT_EQ(item->text(), QString::fromUtf8(text));
        QString shown;
        dialogs_.handlers.push_back([&shown](QDialog &dlg) {
            shown = dlg.windowTitle();
            dlg.reject();
        });
        item->trigger();
        EXPECT_EQ(shown, QString::fromUtf8(title));
    }
    EXPECT_TRUE(dialogs_.messages.empty());
}

// The main window hands the report engine the language's report texts;
// a language without them leaves the engine Russian.
TEST_F(MainWinTest, TheReportEngineSpeaksTheLanguagesReportTexts)
{
    WriteData("devices.xml", "<devices/>");
    WriteData("perspectives/RU/fastreport.frc", "Печать=Drucken\nПредварительный просмотр=Vorschau\n");
    Start();
    EXPECT_EQ(report::uiText(QStringLiteral("Печать")), QStringLiteral("Drucken"));
    EXPECT_EQ(report::uiText(QStringLiteral("Предварительный просмотр")), QStringLiteral("Vorschau"));
    EXPECT_EQ(report::uiText(QStringLiteral("Экспорт")), QStringLiteral("Экспорт"));
    report::loadUiTexts(QString());
}
