/*
 * Drives a program's windows on an X display for GUI tests. Each Desk opens its own Xlib
 * connection and keeps it in State; every public method first checks that the connection opened.
 * To find a process's windows, the code walks the direct children of the root window, keeps the
 * viewable ones whose _NET_WM_PID matches, and reads their _NET_WM_NAME titles. It then acts on
 * one window, either by giving it focus and sending a key press and release through XTest, or by
 * sending it the WM_DELETE_WINDOW client message. The calls that take a pid act only when exactly
 * one window matches; the calls that take a window id act on that window directly.
 */
#include "tests/gui/process/xdesk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <optional>

namespace xdesk {

// Holds the connection. It stays nullptr when XOpenDisplay fails, and every method checks for that
// before using it.
struct Desk::State {
    Display *display = nullptr;
};

namespace {

std::optional<unsigned long> CardinalProperty(Display *d, Window w, const char *name)
{
    // With only_if_exists set to True, an atom that no client has interned yields None. No window
    // can carry such a property, so the function returns nullopt without a property request.
    const Atom property = XInternAtom(d, name, True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Asks for a length of 1 in 32-bit units, which is a single CARDINAL item. A failed request,
    // or one that returns no data, gives nullopt.
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<unsigned long> value;
    // Xlib hands format-32 data back as an array of long, so it is read as unsigned long even
    // where long is 64 bits. The count check rejects the zero items that Xlib reports when the
    // property has another type.
    if (format == 32 && count == 1) value = *reinterpret_cast<unsigned long *>(data);
    // Freed on both outcomes of the format check, before the value is returned.
    XFree(data);
    return value;
}

// Reads at most 1024 32-bit units, which is 4096 bytes, of _NET_WM_NAME as UTF8_STRING. A window
// without the property gets an empty title.
QString Title(Display *d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        // For an 8-bit property, count is a number of bytes, so it is passed as the string length.
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
        XFree(data);
    }
    return title;
}

// The shown top-level windows of the process, with their titles.
QList<QPair<Window, QString>> Shown(Display *d, qint64 pid)
{
    QList<QPair<Window, QString>> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the default root window are examined. If the query fails, the result
    // is an empty list.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Unmapped and unviewable windows are skipped. A window that disappears after the tree
        // query makes this call fail, and the silent error handler lets the loop move on to the
        // next window.
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        const auto owner = CardinalProperty(d, children[i], "_NET_WM_PID");
        // Windows without _NET_WM_PID, or with another process's id, are left out.
        if (!owner || qint64(*owner) != pid) continue;
        found.append({children[i], Title(d, children[i])});
    }
    if (children) XFree(children);
    return found;
}

// Returns nullopt for zero windows and for several. For example, a dialog shown over the program's
// main window gives two matches, so no window is chosen.
std::optional<Window> OnlyShown(Display *d, qint64 pid)
{
    const auto shown = Shown(d, pid);
    if (shown.size() != 1) return std::nullopt;
    return shown.first().first;
}

}  // namespace

// The error handler is process-wide and replaces whatever handler was set before. Installing it
// here makes every later X error, such as a BadWindow from a vanished window, return 0 instead of
// exiting the process.
Desk::Desk(const QString &display) : state_(std::make_unique<State>())
{
    // A window may go between the look and the key: the key then goes
    // nowhere, rather than Xlib's default ending the test.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    // XOpenDisplay returns null on failure, and isOpen() reports that result.
    state_->display = XOpenDisplay(display.toLocal8Bit().constData());
}

Desk::~Desk()
{
    if (state_->display) XCloseDisplay(state_->display);
}

bool Desk::isOpen() const { return state_->display != nullptr; }

QStringList Desk::shownTitles(qint64 pid)
{
    QStringList titles;
    if (!isOpen()) return titles;
    for (const auto &shown : Shown(state_->display, pid)) titles << shown.second;
    return titles;
}

QList<QPair<unsigned long, QString>> Desk::shownWindows(qint64 pid)
{
    QList<QPair<unsigned long, QString>> windows;
    if (!isOpen()) return windows;
    for (const auto &shown : Shown(state_->display, pid)) windows.append({shown.first, shown.second});
    return windows;
}

bool Desk::pressKey(qint64 pid, const char *keyName)
{
    if (!isOpen()) return false;
    const auto window = OnlyShown(state_->display, pid);
    // Short-circuits, so pressKeyIn runs only when exactly one window was found.
    return window && pressKeyIn(*window, keyName);
}

bool Desk::pressKeyIn(unsigned long window, const char *keyName)
{
    Display *d = state_->display;
    if (!d) return false;
    // With RevertToParent, focus moves to the parent if the window goes away. XSync waits until
    // the server has handled the focus change, so the key events that follow reach this window.
    XSetInputFocus(d, Window(window), RevertToParent, CurrentTime);
    XSync(d, False);
    const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(keyName));
    // XTest delays each event by 50 milliseconds. The press and the release are sent as a pair so
    // that no key is left held down.
    XTestFakeKeyEvent(d, key, True, 50);
    XTestFakeKeyEvent(d, key, False, 50);
    // Flushes both key events before the method returns, so the test can wait on their effect.
    XSync(d, False);
    return true;
}

bool Desk::closeWindow(qint64 pid)
{
    if (!isOpen()) return false;
    const auto window = OnlyShown(state_->display, pid);
    return window && closeWindowOf(*window);
}

bool Desk::closeWindowOf(unsigned long window)
{
    Display *d = state_->display;
    if (!d) return false;
    // Builds the ICCCM WM_PROTOCOLS message a window manager sends when the close button is
    // pressed. Slot l[0] names WM_DELETE_WINDOW and slot l[1] carries the timestamp. With an empty
    // event mask, XSendEvent delivers the message to the client that created the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, Window(window), False, NoEventMask, &event);
    XSync(d, False);
    // Returns true once the message is sent, whether or not the program then closes the window.
    return true;
}

}  // namespace xdesk
