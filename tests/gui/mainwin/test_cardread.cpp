#include "tests/gui/mainwin/mainwinfixture.h"

#include <QStringList>

namespace {

// A listener that notes what it saw in a journal shared by all of them.
struct Listener {
    Listener(QString name, QStringList *journal, bool handles = false)
        : name(std::move(name)), journal(journal), handles(handles)
    {}
    QString name;
    QStringList *journal;
    bool handles;
    std::function<void()> also;

    void CardRead(const QString &CardNo, bool &Handled)
    {
        *journal << QStringLiteral("%1 %2 %3").arg(name, CardNo, Handled ? "handled" : "open");
        if (handles) Handled = true;
        if (also) also();
    }
    void Other(const QString &, bool &) { *journal << name + QStringLiteral(" other"); }
};

using CardRead = MainWinTest;

TEST_F(CardRead, NewestFirstEveryListenerCalledOnce)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    QStringList journal;
    Listener window{"window", &journal}, page{"page", &journal, true}, third{"third", &journal};
    AddCardReadListener({&window, &Listener::CardRead});
    AddCardReadListener({&third, &Listener::CardRead});
    AddCardReadListener({&page, &Listener::CardRead});
    // Registered again: moved to the front, still called once.
    AddCardReadListener({&third, &Listener::CardRead});
    // Another method of the same object is another listener.
    AddCardReadListener({&window, &Listener::Other});

    w.WMCardRead("000012345678");
    w.WMCardRead("0000ABCDEF01");
    // Every listener is called whatever an earlier one set, and sees what
    // the earlier ones left.
    EXPECT_EQ(journal, QStringList({"window other", "third 000012345678 open", "page 000012345678 open",
                                    "window 000012345678 handled", "window other", "third 0000ABCDEF01 open",
                                    "page 0000ABCDEF01 open", "window 0000ABCDEF01 handled"}));

    journal.clear();
    RemoveCardReadListener({&third, &Listener::CardRead});
    RemoveCardReadListener({&third, &Listener::CardRead});  // none left: nothing happens
    RemoveCardReadListener({&window, &Listener::Other});
    w.WMCardRead("1");
    EXPECT_EQ(journal, QStringList({"page 1 open", "window 1 handled"}));
}

TEST_F(CardRead, AListenerThatRemovesAnotherOrAddsOne)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    QStringList journal;
    Listener last{"last", &journal}, late{"late", &journal}, first{"first", &journal};
    AddCardReadListener({&last, &Listener::CardRead});
    AddCardReadListener({&first, &Listener::CardRead});
    // The first one closes the window that registered "last" and opens one
    // that registers "late": the card goes to neither.
    first.also = [&] {
        RemoveCardReadListener({&last, &Listener::CardRead});
        AddCardReadListener({&late, &Listener::CardRead});
    };
    w.WMCardRead("7");
    EXPECT_EQ(journal, QStringList({"first 7 open"}));
    first.also = nullptr;
    journal.clear();
    w.WMCardRead("8");
    EXPECT_EQ(journal, QStringList({"late 8 open", "first 8 open"}));
}

TEST_F(CardRead, RestoresAMinimisedWindow)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());
    w.WMCardRead("000012345678");
    EXPECT_FALSE(w.isMinimized());
}

}  // namespace
