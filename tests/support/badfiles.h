#pragma once

// What a test puts where the program expects a file, to see it refused:
// a named pipe (its open would wait for a writer for ever), a socket and a
// terminal linked in its place (their opens fail with "no such device"),
// a folder, a link that leads round in a circle, a file the user may not
// read, an empty file and one far larger than any file the program reads.

#include <QString>

#include <functional>
#include <ostream>
#include <vector>

namespace badfiles {

enum class Bad { Fifo, Socket, DeviceLink, Folder, LinkLoop, Unreadable, Empty, Oversized };

struct Case {
    Bad bad;
    const char *name;
};

// Its name in a parameterised test's name and messages.
inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Every case, in the order above.
const std::vector<Case> &all();

// Puts the case at `path` (nothing may stand there); false when it could
// not be made. The oversized file is sparse: it takes no room on the disk.
bool make(Bad bad, const QString &path);

// The cause the program's refusal says (in full; its start for an
// oversized file, as each kind has a bound of its own), or empty for an
// empty file, which each kind of file takes in its own way.
QString cause(Bad bad);

// The size of the oversized file: past every bound the program reads
// within.
constexpr qint64 kOversized = 1LL << 30;

// While it lives, the calling thread and the threads it starts lose the
// right to read past a file's mode that root has, so that an unreadable
// file is unreadable to them too. Nothing changes for a user who is not
// root.
class WithoutReadOverride {
public:
    WithoutReadOverride();
    ~WithoutReadOverride();
    WithoutReadOverride(const WithoutReadOverride &) = delete;
    WithoutReadOverride &operator=(const WithoutReadOverride &) = delete;

    // Whether the calling thread has that right now.
    static bool active();

private:
    bool dropped_ = false;
};

// The same for a program the test starts, for the whole of its run: what
// the child calls before it runs the program
// (QProcess::setChildProcessModifier). The database engine the program
// embeds keeps its files in its service user's group ("firebird"); the
// child joins that group, so that it still reaches them without the right.
std::function<void()> withoutReadOverride();

// The number of threads this process has now, but for Qt's pool of
// workers, which keeps its threads a while after their task.
int threadCount();
// Waits until the process has no more than `threads` threads; false when
// some are still there after a few seconds (a thread left behind).
bool threadsBackTo(int threads);

}  // namespace badfiles
