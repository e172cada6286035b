#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace settingsfile {

// The whole of a file the program takes its settings from (the INI files,
// devices.xml, the language files, the site profile's templates). Only a
// regular file is read: a named pipe, a folder or a device put (or linked)
// in its place is refused at once, without waiting on it, as the start
// would otherwise hang in its open for ever. A symbolic link to a regular
// file is followed.
//
// No file at all: nullopt. Anything else that cannot be read (not a file,
// no right to it, larger than maxSize bytes) throws Exception whose message
// is the cause in Russian, with the system's own text where it has one; the
// caller names the file.
std::optional<QByteArray> read(const QString &path, qint64 maxSize);

}  // namespace settingsfile
