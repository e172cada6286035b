/*
 * Runs the real card reader controller against a simulated reader and checks that each number read
 * and sent through the card-read dispatch moves the cards page to that card. SetUp shortens the
 * reader timings and saves them together with the global number format. TearDown destroys the
 * controller before the device, then restores both values, because the tests change the format.
 * Present waits for the controller's signal, so every check after it sees a page that has already
 * moved.
 */
#include "tests/gui/cards/cardsfixture.h"

#include "core/cardread.h"
#include "core/globals.h"
#include "pages/UfmPageCard_Filter.h"
#include "platform/xml/xmltree.h"
#include "terminal/cardreader.h"
#include "terminal/ui/cardreadercontroller.h"
#include "tests/sim/cardreader/cardreader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The simulated device and the controller's conn attribute must name this same port.
constexpr int kPort = 9;
constexpr int kLongWait = 20000;  // bounds a failure only

// The page follows the real card reader thread on a simulated reader.
class CardReaderLocate : public CardsTest {
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        // Short timings keep each read quick; the saved values are restored in TearDown.
        saved_ = CardReaderTimings();
        CardReaderTimings() = {
            .BusyPause = 20, .PollPause = 30, .ReadInterval = 20, .ReadPerByte = 25, .ReadConstant = 50};
        savedFmt_ = CardNumFmt;
        device_ = std::make_unique<sim::CardReader>(kPort);
        config_ = std::make_unique<XmlElement>(QStringLiteral("cardreader"));
        config_->setAttribute(QStringLiteral("conn"), QStringLiteral("COM%1").arg(kPort));
        reader_ = std::make_unique<TCardReaderController>(config_.get());
        // Each number is recorded, then dispatched as the application does, so the page reacts as
        // it would to a real reader.
        QObject::connect(reader_.get(), &TCardReaderController::CardRead, [this](const QString &no) {
            read_ << no;
            DispatchCardRead(no);
        });
    }
    void TearDown() override
    {
        // The controller goes first, before the simulated device it polls.
        reader_.reset();
        device_.reset();
        CardReaderTimings() = saved_;
        CardNumFmt = savedFmt_;
        CardsTest::TearDown();
    }
    // Presents the card and waits until the page has heard of it.
    void Present(uint32_t number)
    {
        // Counting reads before presenting makes the wait end on this card's read, not on an
        // earlier one.
        const int before = int(read_.size());
        device_->present(number);
        ASSERT_TRUE(QTest::qWaitFor([&] { return read_.size() > before; }, kLongWait));
        device_->remove();
    }
    QString Current() { return Page().DataSet().record().asString(QStringLiteral("CardNo")); }

    TCardReaderTimings saved_;
    uint8_t savedFmt_ = 0;
    std::unique_ptr<sim::CardReader> device_;
    std::unique_ptr<XmlElement> config_;
    std::unique_ptr<TCardReaderController> reader_;
    QStringList read_;
};

TEST_F(CardReaderLocate, ExactGroupedAndUnknownNumbers)
{
    TfrPageCard &page = Page();
    // Format 0 gives the bare twelve hex digits.
    CardNumFmt = 0;
    Present(0x0B);
    EXPECT_EQ(read_.last(), QStringLiteral("00000000000B"));
    EXPECT_EQ(Current(), QStringLiteral("00000000000B"));

    CardNumFmt = 1;
    // Format 1 groups the digits in pairs with dashes; the fixture stores card 11 in that form, so
    // the page finds it.
    Present(0x11);
    EXPECT_EQ(read_.last(), QStringLiteral("00-00-00-00-00-11"));
    EXPECT_EQ(Current(), QStringLiteral("00-00-00-00-00-11"));

    // Unknown: the current row stays, the filter too.
    CardNumFmt = 0;
    Present(0x99);
    EXPECT_EQ(Current(), QStringLiteral("00-00-00-00-00-11"));
    EXPECT_EQ(page.DataSet().rowCount(), cards_.size());

    // A card the number condition hides: the whole filter is cleared, the
    // page read again and the card selected.
    auto *filter = static_cast<TfmPageCardFilter *>(page.Filter());
    // The number filter with the start date off leaves a single row.
    Type(filter->eCardNo, QStringLiteral("00000000000A"));
    filter->cbDateFrom->setChecked(false);
    filter->btnApplyClick();
    ASSERT_EQ(page.DataSet().rowCount(), 1);
    // Card C is hidden by that filter; reading it clears the filter, restores the start-date tick
    // and selects C among all the cards.
    Present(0x0C);
    EXPECT_EQ(Current(), QStringLiteral("00000000000C"));
    EXPECT_EQ(page.DataSet().rowCount(), cards_.size());
    EXPECT_TRUE(filter->eCardNo->text().isEmpty());
    EXPECT_TRUE(filter->cbDateFrom->isChecked());
}

}  // namespace
