// Every text box the operator types into, in every window the program
// opens, held to the database column its text goes to: its length is the
// column's as the database declares it (read here from the database's own
// tables), a 10,000-character paste and a character the database cannot
// store are refused whole with a message naming the field, and the window
// keeps its size. A long filter line stays within the main window.

#include "tests/gui/walk/walkfixture.h"

#include "dictionaries/UfmTblViewStorage.h"
#include "pages/UfmFilter.h"
#include "pages/UfrPageCard.h"
#include "pages/UfrPageCustom.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/textguard.h"
#include "reports/UfmFuelSaleNakl.h"
#include "reports/UfmFuelSalePayment.h"
#include "reports/UfmFuelSaleTTN.h"
#include "settings/UfmTblGsmModemEdit.h"
#include "settings/guttereditor.h"
#include "shell/UfmCardInfo.h"
#include "ui_UfmCardInfo.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <map>
#include <set>

namespace {

const QString kEmoji = QStringLiteral("\U0001F600");

// Where each box's text goes: a table's column, or (no table) a fixed
// length where the text goes elsewhere, or nowhere the box would need to
// hold to.
struct Destination {
    const char *table;
    const char *column;
    int fixed = 0;
    bool guarded = true;
};

const Destination kPassword{nullptr, nullptr, 0, false};  // stored as its hash
const Destination kFileName{nullptr, nullptr, 0, false};  // a path, read not stored
const Destination kNumber{nullptr, nullptr, 0, false};    // read as a number

// Window object name / box object name.
const std::map<QString, Destination> kBoxes = {
    // The pages' filters.
    {"fmPageCardFilter/eCardNo", {"Card", "CardNo"}},
    {"fmPageCardFilter/cbOrg", {"Organization", "Name"}},
    {"fmPageCardFilter/cbOwner", {"Card", "Owner"}},
    {"fmPageCardFilter/cbDescription", {"Card", "Description"}},
    {"fmPageTransFilter/eCardNo", {"Card", "CardNo"}},
    {"fmPageTransFilter/cbOrg", {"Organization", "Name"}},
    {"fmPageTransFilter/cbOwner", {"Card", "Owner"}},
    {"fmPageTransFilter/cbDescription", {"Card", "Description"}},
    {"fmPageSaleFilter/eCardNo", {"Card", "CardNo"}},
    {"fmPageSaleFilter/cbOrg", {"Organization", "Name"}},
    {"fmPageSaleFilter/cbOwner", {"Card", "Owner"}},
    {"fmPageSaleFilter/cbDescription", {"Card", "Description"}},
    {"fmPageSaleFilter/cbClient", {"FuelSale", "Client"}},
    {"fmPageIncomeFilter/eCardNo", {"Card", "CardNo"}},
    {"fmPageIncomeFilter/cbOrg", {"Organization", "Name"}},
    {"fmPageIncomeFilter/cbOwner", {"Card", "Owner"}},
    {"fmPageIncomeFilter/cbDescription", {"Card", "Description"}},
    {"fmPageIncomeFilter/cbSupplier", {"FuelIncome", "Supplier"}},
    // The journals' record dialogs.
    {"fmTblSaleEdit/cbClient", {"FuelSale", "Client"}},
    {"fmTblSaleEdit/eDoc", {"FuelSale", "Doc"}},
    {"fmTblIncomeEdit/eDoc", {"FuelIncome", "Doc"}},
    {"fmTblIncomeEdit/cbSupplier", {"FuelIncome", "Supplier"}},
    // The card window.
    {"fmCardInfo/eCardNo", {"Card", "CardNo"}},
    {"fmCardInfo/cbOwner", {"Card", "Owner"}},
    {"fmCardInfo/cbDescription", {"Card", "Description"}},
    {"fmCardInfo/ePin", {"Card", "Pin"}},
    // Dictionaries.
    {"fmTblAutoEdit/eNumber", {"Auto", "Number"}},
    {"fmTblAutoEdit/ePin", {"Auto", "Pin"}},
    {"fmTblAutoEdit/eDescription", {"Auto", "Description"}},
    {"fmTblOrganizationEdit/eName", {"Organization", "Name"}},
    {"fmTblOrganizationEdit/eInn", {"Organization", "Inn"}},
    {"fmTblOrganizationEdit/eEdrpou", {"Organization", "Edrpou"}},
    {"fmTblOrganizationEdit/eSvid", {"Organization", "Svid"}},
    {"fmTblOrganizationEdit/eAddress", {"Organization", "Address"}},
    {"fmTblOrganizationEdit/eTel", {"Organization", "Tel"}},
    {"fmTblOrganizationEdit/eBank", {"Organization", "Bank"}},
    {"fmTblOrganizationEdit/eMfo", {"Organization", "Mfo"}},
    {"fmTblOrganizationEdit/eAcct", {"Organization", "Acct"}},
    {"fmTblOrganizationEdit/eDirector", {"Organization", "Director"}},
    {"fmTblOrganizationEdit/eBuchgalter", {"Organization", "Buchgalter"}},
    {"fmTblViewStorageInv/mDescription", {"FuelStorageInv", "Description"}},
    {"fmTblViewStorageMove/mDescription", {"FuelStorageMove", "Description"}},
    {"fmImport/eFileName", kFileName},
    {"fmTblViewStorageInv/eValue", kNumber},
    {"fmTblViewStorageMove/eValue", kNumber},
    // Reports' card filters.
    {"fmReportDetail/eCardNo", {"Card", "CardNo"}},
    {"fmReportDetail/cbOwner", {"Card", "Owner"}},
    {"fmReportDetail/cbDescription", {"Card", "Description"}},
    {"fmReportDetail/cbAuto", {"Auto", "Number"}},
    {"fmReportSum/eCardNo", {"Card", "CardNo"}},
    {"fmReportSum/cbOwner", {"Card", "Owner"}},
    {"fmReportSum/cbDescription", {"Card", "Description"}},
    {"fmReportSum/cbAuto", {"Auto", "Number"}},
    // Settings: the request and the number go to the modem.
    {"fmConfig/eCusd", {nullptr, nullptr, 182}},
    {"fmTblGsmModemEdit/eTel", {nullptr, nullptr, 40}},
    {"fmTblAzsEdit/edName", {"Azs", "Name"}},
    {"fmTblAzsEdit/edOwner", {"Azs", "Owner"}},
    {"fmTblFuelEdit/edFuelName", {"Fuel", "FuelName"}},
    {"fmTblTermEdit/edName", {"Terminal", "Name"}},
    {"fmTblTermEdit/edSerialNo", {"Terminal", "SerialNo"}},
    {"fmTblUserEdit/edName", {"User", "Name"}},
    {"fmTblUserEdit/ePsw", kPassword},
    {"fmTblUserEdit/ePsw2", kPassword},
    // Sale documents, kept in the document's file: each text as its column.
    {"fmFuelSaleTTN/eNo1", {"FuelSale", "Doc"}},
    {"fmFuelSaleTTN/eNo2", {"FuelSale", "Doc"}},
    {"fmFuelSaleTTN/cbAuto", {"CardTransaction", "Auto"}},
    {"fmFuelSaleTTN/ePutList", {"FuelSale", "Doc"}},
    {"fmFuelSaleTTN/cbAutoOrg", {"Organization", "Name"}},
    {"fmFuelSaleTTN/eDriver", {"FuelSale", "Client"}},
    {"fmFuelSaleTTN/cbClient", {"Organization", "Name"}},
    {"fmFuelSaleTTN/cbSender", {"Organization", "Name"}},
    {"fmFuelSaleTTN/cbDestOrg", {"Organization", "Name"}},
    {"fmFuelSaleTTN/cbSenderAdr", {"Organization", "Address"}},
    {"fmFuelSaleTTN/cbDestAdr", {"Organization", "Address"}},
    {"fmFuelSalePayment/eNo", {"FuelSale", "Doc"}},
    {"fmFuelSalePayment/cbOrgFrom", {"Organization", "Name"}},
    {"fmFuelSalePayment/cbOrgTo", {"Organization", "Name"}},
    {"fmFuelSaleNakl/eNo", {"FuelSale", "Doc"}},
    {"fmFuelSaleNakl/cbOrgFrom", {"Organization", "Name"}},
    {"fmFuelSaleNakl/cbOrgTo", {"Organization", "Name"}},
    {"fmFuelSaleNakl/ePerson", {"Card", "Owner"}},
    {"fmFuelSaleNakl/eDovNo", {"FuelSale", "Doc"}},
};

QString Artifact(const QString &name)
{
    QString locale = qEnvironmentVariable("LC_ALL", qEnvironmentVariable("LANG", QStringLiteral("C")));
    locale = locale.section(QLatin1Char('.'), 0, 0);
    const QString dir =
        QStringLiteral(ARTEFACT_DIR "/") + (locale.isEmpty() ? QStringLiteral("C") : locale) + QLatin1Char('/');
    QDir().mkpath(dir);
    return dir + name + QStringLiteral(".png");
}

// The boxes of a window the operator types text into: line edits that are
// not read-only, editable lists and plain text editors; numbers and dates
// have their own editors and are not text.
QList<QWidget *> TextBoxes(QWidget *window)
{
    QList<QWidget *> boxes;
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (e->isReadOnly() || e->isHidden()) continue;
        if (qobject_cast<QAbstractSpinBox *>(e->parent()) || qobject_cast<grid::DbNumberEdit *>(e)) continue;
        if (qobject_cast<const QIntValidator *>(e->validator()) ||
            qobject_cast<const QDoubleValidator *>(e->validator()))
            continue;
        if (auto *combo = qobject_cast<QComboBox *>(e->parent())) {
            if (!combo->isHidden()) boxes << combo;
            continue;
        }
        boxes << e;
    }
    for (QPlainTextEdit *e : window->findChildren<QPlainTextEdit *>())
        if (!e->isReadOnly() && !qobject_cast<TGutterEditor *>(e)) boxes << e;
    return boxes;
}

QString BoxText(QWidget *box)
{
    if (auto *combo = qobject_cast<QComboBox *>(box)) return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(box)) return edit->text();
    return static_cast<QPlainTextEdit *>(box)->toPlainText();
}

class TextLimits : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        const std::unique_ptr<db::Database> database = SeedStation();
        // The declared lengths, read before the program holds the database.
        db::Transaction tr(*database);
        tr.start();
        db::Query q(tr, QStringLiteral(R"(select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME),
                                                 f.RDB$CHARACTER_LENGTH
                                          from RDB$RELATION_FIELDS rf
                                          join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
                                          where f.RDB$CHARACTER_LENGTH is not null
                                            and rf.RDB$SYSTEM_FLAG = 0)"));
        q.open();
        while (q.next()) declared_[q.value(0).toString() + u'.' + q.value(1).toString()] = q.value(2).toInt();
        tr.commit();
        ASSERT_GT(declared_.size(), 20u);
    }

    void TearDown() override
    {
        if (fmCardInfo) {
            delete fmCardInfo;
            fmCardInfo = nullptr;
        }
        MainWinTest::TearDown();
    }

    // Pastes as the operator does; true when the box was left as it was.
    static void Paste(QWidget *box, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        QWidget *target = box;
        if (auto *combo = qobject_cast<QComboBox *>(box)) target = combo->lineEdit();
        if (auto *edit = qobject_cast<QLineEdit *>(target)) edit->selectAll();
        QTest::keySequence(target, QKeySequence::Paste);
        QApplication::processEvents();
    }

    // Every text box of the window: listed, held to its column, and
    // refusing a long paste and an emoji, the window keeping its size.
    void Check(QWidget *window)
    {
        QApplication::processEvents();
        const QString name = window->objectName();
        SCOPED_TRACE(name.toStdString());
        for (QWidget *box : TextBoxes(window)) {
            const QString key = name + u'/' + box->objectName();
            SCOPED_TRACE(key.toStdString());
            const auto found = kBoxes.find(key);
            grid::TextGuard *guard = grid::TextGuard::of(box);
            if (found == kBoxes.end()) {
                ADD_FAILURE() << "a text box the table does not list, held to " << (guard ? guard->maxLength() : -1);
                continue;
            }
            checked_.insert(key);
            const Destination &to = found->second;
            if (!to.guarded) continue;
            ASSERT_NE(guard, nullptr);
            const int expected =
                to.table ? declared_.value(QString::fromUtf8(to.table) + u'.' + QString::fromUtf8(to.column), -1)
                         : to.fixed;
            EXPECT_EQ(guard->maxLength(), expected);
            EXPECT_FALSE(guard->caption().isEmpty());
            if (!box->isEnabled()) continue;
            const QSize size = window->size();
            const QString before = BoxText(box);
            // The emoji's text is short enough for every column.
            const QString pastes[] = {QString(10000, QLatin1Char('W')), QStringLiteral("И") + kEmoji};
            for (const QString &pasted : pastes) {
                const size_t messages = dialogs_.messages.size();
                Paste(box, pasted);
                EXPECT_EQ(BoxText(box), before);
                ASSERT_EQ(dialogs_.messages.size(), messages + 1);
                const QString &said = dialogs_.messages.back().text;
                EXPECT_TRUE(said.contains(u'«' + guard->caption() + u'»')) << said.toStdString();
                if (pasted.contains(kEmoji)) {
                    EXPECT_TRUE(said.contains(kEmoji)) << said.toStdString();
                }
                EXPECT_EQ(window->size(), size);
                if (refusals_.isEmpty() || pasted.contains(kEmoji) != refusals_.last().contains(kEmoji))
                    refusals_ << said;
            }
        }
        // The window after every refusal, as the operator sees it.
        window->grab().save(Artifact(QStringLiteral("texts_") + name));
    }

    // The next modal window is checked and closed; `inside` runs first.
    void ExpectWindow(const std::function<void(QDialog &)> &inside = {})
    {
        dialogs_.handlers.push_back([this, inside](QDialog &d) {
            Check(&d);
            if (inside) inside(d);
            d.reject();
        });
    }

    QHash<QString, int> declared_;
    std::set<QString> checked_;
    QStringList refusals_;
};

TEST_F(TextLimits, EveryTextBoxHoldsItsColumnAndRefusesWhatItCannotHold)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    w.resize(1280, 800);
    w.show();
    QApplication::processEvents();

    for (QAction *action : {w.acPageCards, w.acPageTransactions, w.acPageSale, w.acPageIncome, w.acPageTank}) {
        action->trigger();
        QApplication::processEvents();
        ASSERT_GE(w.CurrentPage, 0);
        auto *page = dynamic_cast<TfrPageCustom *>(w.Pages[w.CurrentPage].Frame);
        ASSERT_NE(page, nullptr);
        page->ShowFilter();
        Check(page->Filter());
        page->Filter()->hide();
        if (action != w.acPageCards && page->acAdd()->isEnabled()) {
            ExpectWindow();
            page->acAdd()->trigger();
        }
    }

    // The card window of a new card, then its limit editor.
    w.acPageCards->trigger();
    auto *cards = dynamic_cast<TfrPageCustom *>(w.Pages[w.CurrentPage].Frame);
    ASSERT_NE(cards, nullptr);
    cards->acAdd()->trigger();
    QApplication::processEvents();
    ASSERT_NE(fmCardInfo, nullptr);
    Check(fmCardInfo);
    fmCardInfo->close();
    TfmCardInfo::ShowCard(QStringLiteral("0A1B2C3D"), &w);
    fmCardInfo->Form()->pc->setCurrentIndex(1);
    ExpectWindow();
    fmCardInfo->acAddLimit->trigger();
    fmCardInfo->close();

    for (QAction *action : {w.acViewAuto, w.acViewOrganization, w.acFuelPriceByOrg, w.acImport}) {
        ExpectWindow([this](QDialog &view) {
            if (auto *add = view.findChild<QAction *>(QStringLiteral("acAdd")); add && add->isEnabled()) {
                ExpectWindow();
                add->trigger();
            }
        });
        action->trigger();
    }
    ExpectWindow([this](QDialog &view) {
        auto *storage = dynamic_cast<TfmTblViewStorage *>(&view);
        ASSERT_NE(storage, nullptr);
        ExpectWindow();
        storage->acInvExecute();
        ExpectWindow();
        storage->acMoveExecute();
    });
    w.acFuelStorage->trigger();

    for (QAction *item : {w.miReportDetail, w.miReportSum, w.miReportFuelMove, w.miReportStorage}) {
        ExpectWindow();
        item->trigger();
    }

    ExpectWindow([this](QDialog &config) {
        for (QPushButton *add : config.findChildren<QPushButton *>(QStringLiteral("btnAdd"))) {
            if (!add->isEnabled()) continue;
            ExpectWindow();
            add->click();
        }
    });
    w.acConfig->trigger();
    {
        TfmTblGsmModemEdit modem(&w);
        Check(&modem);
    }

    // The sale's documents, each on the form it is typed in.
    {
        TfmFuelSaleTTN ttn(&w);
        Check(&ttn);
        TfmFuelSalePayment payment(&w);
        Check(&payment);
        TfmFuelSaleNakl nakl(&w);
        Check(&nakl);
    }

    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty()) << dialogs_.unhandledDialogs.join(QLatin1Char(' ')).toStdString();
    // Every box of the table was met: none left the program unnoticed.
    for (const auto &[key, to] : kBoxes) EXPECT_TRUE(checked_.count(key)) << "never met: " << key.toStdString();

    // The refusals as the operator reads them.
    ASSERT_EQ(refusals_.size() >= 2, true);
    for (int i = 0; i < 2; ++i) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Топливные карты"), refusals_[i]);
        box.show();
        QApplication::processEvents();
        box.grab().save(Artifact(QStringLiteral("text_refused_%1").arg(i + 1)));
    }
}

// A filter line longer than the page is wide ends in "…" inside the window,
// its whole text in the tooltip; the main window keeps its size.
TEST_F(TextLimits, ALongFilterLineStaysWithinTheWindow)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    w.resize(1024, 700);
    w.show();
    QApplication::processEvents();
    w.acPageSale->trigger();
    QApplication::processEvents();
    auto *page = dynamic_cast<TfrPageCustom *>(w.Pages[w.CurrentPage].Frame);
    ASSERT_NE(page, nullptr);
    const QSize size = w.size();
    TfmFilter *filter = page->Filter();
    page->ShowFilter();
    QApplication::processEvents();

    // Every text condition as long as its column allows, the driver last.
    const QString driver = QString(declared_.value(QStringLiteral("FuelSale.Client")) - 1, QChar(0x0416)) + u'Z';
    filter->findChild<QLineEdit *>(QStringLiteral("eCardNo"))
        ->setText(QString(declared_.value(QStringLiteral("Card.CardNo")), u'7'));
    filter->findChild<QComboBox *>(QStringLiteral("cbOwner"))
        ->setEditText(QString(declared_.value(QStringLiteral("Card.Owner")), QChar(0x0411)));
    filter->findChild<QComboBox *>(QStringLiteral("cbDescription"))
        ->setEditText(QString(declared_.value(QStringLiteral("Card.Description")), QChar(0x0414)));
    filter->findChild<QComboBox *>(QStringLiteral("cbClient"))->setEditText(driver);
    dialogs_.messages.clear();
    filter->findChild<QPushButton *>(QStringLiteral("btnApply"))->click();
    filter->hide();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join(QLatin1Char('\n')).toStdString();

    QLabel *line = page->lblFilter();
    EXPECT_EQ(w.size(), size);
    EXPECT_LE(w.minimumSizeHint().width(), size.width());
    EXPECT_LE(line->mapTo(&w, QPoint(line->width(), 0)).x(), w.width());
    // What the label draws fits in it and ends in "…".
    QTextDocument drawn;
    drawn.setDefaultFont(line->font());
    drawn.setDocumentMargin(0);
    drawn.setHtml(line->text());
    EXPECT_LE(drawn.idealWidth(), line->contentsRect().width());
    EXPECT_TRUE(drawn.toPlainText().contains(QChar(0x2026))) << drawn.toPlainText().toStdString();
    EXPECT_FALSE(drawn.toPlainText().contains(driver));
    // The whole line is in the tooltip.
    EXPECT_TRUE(line->toolTip().contains(driver)) << line->toolTip().toStdString();
    w.grab().save(Artifact(QStringLiteral("filter_line_long")));

    // A narrower window: still within it.
    w.resize(800, 600);
    QApplication::processEvents();
    drawn.setHtml(line->text());
    EXPECT_LE(drawn.idealWidth(), line->contentsRect().width());
    EXPECT_LE(line->mapTo(&w, QPoint(line->width(), 0)).x(), w.width());
    w.grab().save(Artifact(QStringLiteral("filter_line_long_narrow")));

    // Cleared: the short line again, the window as it was.
    w.resize(size);
    page->ShowFilter();
    filter->findChild<QToolButton *>(QStringLiteral("btnClear"))->click();
    filter->findChild<QPushButton *>(QStringLiteral("btnApply"))->click();
    filter->hide();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), size);
    EXPECT_TRUE(line->toolTip().isEmpty() || !line->toolTip().contains(driver));
    EXPECT_FALSE(line->text().contains(QChar(0x2026)));
}

}  // namespace
