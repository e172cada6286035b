#pragma once

#include <QString>

#include <cstdint>

// Result of an operation on a link.
struct TOperationStatus {
    bool Ok = false;
    int32_t Code = 0;  // 0 on success; the links store the negated system error code
    QString Text;      // "OK" on success, else the failure's message
};

void MakeStatus(int32_t code, const QString &msg, TOperationStatus &status);

// A card number: upper-case hexadecimal digit pairs, optionally joined by
// "-", at most 20 characters. "Card"."CardNo" stores exactly this text.
using TCardNo = QString;
constexpr int kCardNoMaxLength = 20;

TCardNo BytesToCardNo(const uint8_t *buf, int count, bool reverse);
int64_t CardNoToInt64(const TCardNo &cardNo);

// Switches set once at start-up from config.ini, before any link, terminal,
// report or card number exists; read-only afterwards, so the worker threads
// read them without a lock.
extern bool DebugMode;
extern bool DesignReport;
extern uint8_t CardNumFmt;

// The operator's data folder, outside the program's own folders, with a
// trailing "/". Set once at start-up (tests point it elsewhere).
const QString &AppDataDir();
void SetAppDataDir(const QString &dir);
