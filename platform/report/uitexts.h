#pragma once

#include <QString>

namespace report {

// The engine's own texts (preview, designer, export, progress, overflow
// notes) are written in Russian; a language's file of report texts gives
// their translations, one "Russian text=translation" a line (UTF-8, or
// code page 1251 like the other language files); lines starting with ";"
// are comments.
// Without a file, or for a text the file lacks, the Russian text stands.
QString uiText(const QString &russian);

// Replaces the translations with those of `path`; an empty or missing
// path goes back to Russian. False when a named file cannot be read (no
// file, no regular file, no text): cause then says why, in Russian.
bool loadUiTexts(const QString &path, QString *cause = nullptr);

}  // namespace report
