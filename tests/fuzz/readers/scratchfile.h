#pragma once

#include <QByteArray>
#include <QString>

// Readers that take a path get each input through one file of a temporary
// folder made for the run (and removed at its end).
QString scratchFile(const QByteArray &bytes, const QString &name);
