#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace readfile {

// What a file is to the program that reads it: the largest size it takes
// of one, and its name in the refusal of a larger one ("Файл больше 16 МБ:
// это не файл настроек.").
struct Kind {
    qint64 maxSize;
    const char16_t *noun;
};

// The one way the program opens a file it reads from a path: the settings
// files, the language files, the page files, the report and workbook
// templates, the documents it stored, the card reader's texts and the
// workbook an operator names. Only a regular file is opened (a symbolic link
// to one is followed): a named pipe, a socket, a device or a folder put or
// linked in its place is refused at once, never opened, so the program never
// waits on it. Every refusal says its cause in Russian, whatever the system's
// error was (a socket or a terminal refuse an open with "no such device", a
// link loop with "too many levels"); its technical name follows in brackets.
//
// No file at all (a link to nothing too): nullptr. Anything else that cannot
// be opened, or is larger than the kind's size, throws Exception whose
// message is the cause; the caller names the file.
//
// The device reads the file as it stands; a read fails once `cancel` is set
// (the reader's thread then ends at its next read) and once the file has
// grown past the kind's size.
std::unique_ptr<QIODevice> open(const QString &path, const Kind &kind, const std::atomic<bool> *cancel = nullptr);

// Whether something stands at the path for open() to read or refuse: false
// only where open() finds no file at all (nothing there, or a link that
// leads nowhere). A link that leads round in a circle, or a file behind a
// folder the user may not enter, is there: its reader says what is wrong
// with it rather than taking it for a missing file.
bool exists(const QString &path);

// The whole file, opened as above; nullopt when there is none.
std::optional<QByteArray> read(const QString &path, const Kind &kind);

// The cause said of a file larger than its kind takes ("Файл больше 16 МБ:
// это не файл настроек.").
QString tooLarge(const Kind &kind);

}  // namespace readfile
