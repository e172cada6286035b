#pragma once

// An operator at an X display, for a program run as a process on it: finds
// the program's windows and answers a box as a person does, with a key
// (Enter on its default button) or with the window's close button (the
// request a window manager sends when that button is pressed).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace xdesk {

class Desk {
public:
    // Opens the display; isOpen() tells whether that worked.
    explicit Desk(const QString &display);
    ~Desk();
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    bool isOpen() const;
    // The titles of the program's top-level windows that are shown, by the
    // process id the toolkit puts on them.
    QStringList shownTitles(qint64 pid);
    // Gives the program's one shown window the keyboard and presses and
    // releases the key (an X key symbol name: "Return", "Escape"); false
    // unless exactly one window is shown.
    bool pressKey(qint64 pid, const char *keyName);
    // Asks the program's one shown window to close, as its close button
    // does; false unless exactly one window is shown.
    bool closeWindow(qint64 pid);

    // The same for one window of several: the program's shown top-level
    // windows by their X ids, with their titles.
    QList<QPair<unsigned long, QString>> shownWindows(qint64 pid);
    bool pressKeyIn(unsigned long window, const char *keyName);
    bool closeWindowOf(unsigned long window);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace xdesk
