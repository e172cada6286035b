#include "terminal/ui/cardreadercontroller.h"

#include "platform/base/handover.h"
#include "platform/ini/inifile.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"
#include "terminal/porterror.h"

#include <QDebug>
#include <QMetaObject>

QStringList &CardReaderMessages()
{
    static QStringList messages;
    return messages;
}

QString CardReaderMessageText(int Code)
{
    const QString name = QString::number(Code);
    for (const QString &line : CardReaderMessages()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == name) return line.mid(eq + 1);
    }
    return {};
}

namespace {
// Empty, or the warning that the file is there but cannot be read: the
// reader then works without the texts of its codes.
QString LoadCardReaderMessages()
{
    const IniFile ini(AppDataDir() + QStringLiteral("cardreader.msg"));
    if (!ini.loadError().isEmpty()) {
        const QString warning =
            QStringLiteral(
                "Не удалось прочитать файл текстов считывателя карт «%1»: считыватель работает без них.\n\n%2")
                .arg(ini.path(), ini.loadError());
        qWarning().noquote() << warning;
        return warning;
    }
    const QString section = QStringLiteral("message");
    for (const QString &key : ini.keys(section))
        CardReaderMessages() << key + QLatin1Char('=') + ini.readString(section, key);
    return {};
}
}  // namespace

// ---------------------------------------------------------------------------

TCardReaderThread::TCardReaderThread(TCardReaderController *Controller) : Controller(Controller) { start(); }

TCardReaderThread::~TCardReaderThread()
{
    Stop();
    wait();
    // The thread last let go of the stop lock: taking it once more orders
    // its end before what the owner frees next in our own code, where Qt's
    // wait orders it with locks the thread checker does not see.
    std::lock_guard l(StopMutex);
}

void TCardReaderThread::Stop()
{
    std::lock_guard l(StopMutex);
    Stopping = true;
    StopWake.notify_all();
}

bool TCardReaderThread::Pause(int Ms)
{
    std::unique_lock l(StopMutex);
    return !StopWake.wait_for(l, std::chrono::milliseconds(Ms), [this] { return Stopping; });
}

void TCardReaderThread::GetStatus(int &S, bool &Open)
{
    QMutexLocker l(&Lock);
    S = Status;
    Open = PortOpen;
}

TCardNo TCardReaderThread::GetLastCard()
{
    QMutexLocker l(&Lock);
    return LastCard;
}

// Queued calls: they run in the main thread and are dropped with the
// indicator when it is gone first.
void TCardReaderThread::PostRefresh()
{
    postCall(Controller, [c = Controller] { c->Update(); });
}

void TCardReaderThread::PostCard(const TCardNo &Card)
{
    postCall(Controller, [c = Controller, Card] { emit c->CardRead(Card); });
}

void TCardReaderThread::run()
{
    TCardReader &reader = *Controller->Reader;
    TCardNo card;  // a failed poll keeps the card of the poll before
    for (;;) {
        {
            std::lock_guard l(StopMutex);
            if (Stopping) return;
        }
        bool good;
        {
            QMutexLocker l(&Lock);
            good = Status == 0;
            if (good) {
                Status = StatusReading;
                PostRefresh();
            }
        }
        if (good && !Pause(CardReaderTimings().BusyPause)) return;

        int code = 0;
        if (reader.ReadCard())
            card = reader.Cards.value(0);
        else
            code = reader.LastError;

        {
            QMutexLocker l(&Lock);
            PortOpen = reader.IsOpen();
            if (code != Status) {
                Status = code;
                PostRefresh();
            }
            if (card != LastCard) {
                LastCard = card;
                if (!card.isEmpty()) PostCard(card);
            }
        }
        ++Polls;
        if (!Pause(CardReaderTimings().PollPause)) return;
    }
}

// ---------------------------------------------------------------------------

TCardReaderController::TCardReaderController(const XmlElement *Config)
{
    ImageIndex = ImageCardReader;
    const int address = Config ? Config->intAttribute(QStringLiteral("adr"), -1) : -1;
    const int portNo = ComPortNumber(Config ? Config->attribute(QStringLiteral("conn")) : QString());
    Reader = std::make_unique<TCardReader>(portNo, address);
    if (CardReaderMessages().isEmpty()) TextsWarning = LoadCardReaderMessages();
    Thread = std::make_unique<TCardReaderThread>(this);
}

TCardReaderController::~TCardReaderController()
{
    Thread.reset();  // the reader stays until its last read is over
    Reader.reset();
}

void TCardReaderController::Update()
{
    if (!Thread) return;
    int status;
    bool open;
    Thread->GetStatus(status, open);
    Caption = QStringLiteral("Считыватель карт");
    if (status == TCardReaderThread::StatusStarting) {
        State = StateWarning;
        StateText = QStringLiteral("Инициализация");
    } else if (status == TCardReaderThread::StatusReading) {
        State = StateBusy;
        StateText = QStringLiteral("В работе");
    } else if (status > 0) {
        State = StateError;
        if (open) {
            StateText = CardReaderMessageText(status);
            if (StateText.isEmpty()) StateText = QStringLiteral("Неизвестная ошибка (%1)").arg(status);
        } else {
            StateText = PortErrorText(Reader->PortNo, status);
        }
    } else {
        State = StateNormal;
        StateText = QStringLiteral("В работе");
    }
    TDeviceController::Update();
}
