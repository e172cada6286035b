/*
 * Holds the start-up switches and the data folder path, and converts card numbers between raw
 * bytes, their hexadecimal text and a 64-bit integer.
 */
#include "globals.h"

bool DebugMode = false;
bool DesignReport = false;
uint8_t CardNumFmt = 0;

namespace {
QString appDataDir;
}

void MakeStatus(int32_t code, const QString &msg, TOperationStatus &status)
{
    status.Ok = code == 0;
    status.Code = code;
    if (code == 0)
        status.Text = QStringLiteral("OK");
    else
        status.Text = msg.isEmpty() ? QString::number(code) : msg;
}

TCardNo BytesToCardNo(const uint8_t *buf, int count, bool reverse)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    for (int i = 0; i < count; ++i) {
        // With reverse set, bytes are read from the last one, so {0x12, 0xAB} gives "AB12", or
        // "AB-12" when CardNumFmt is 1.
        const uint8_t b = buf[reverse ? count - 1 - i : i];
        if (i > 0 && CardNumFmt == 1) text += QLatin1Char('-');
        text += QLatin1Char(kDigits[b >> 4]);
        text += QLatin1Char(kDigits[b & 0x0F]);
    }
    return text.left(kCardNoMaxLength);
}

int64_t CardNoToInt64(const TCardNo &cardNo)
{
    QString digits = cardNo.left(kCardNoMaxLength);
    digits.remove(QLatin1Char('-'));
    // More than 16 digits cannot fit in 64 bits; 0 is the answer for every number that cannot be
    // read.
    if (digits.isEmpty() || digits.size() > 16) return 0;
    uint64_t value = 0;
    for (QChar c : digits) {
        const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (d < 0) return 0;
        value = value << 4 | uint64_t(d);
    }
    // Sixteen digits can spell more than a signed 64-bit number holds.
    if (value > uint64_t(INT64_MAX)) return 0;
    return int64_t(value);
}

const QString &AppDataDir() { return appDataDir; }

// The slash is added only when missing, so callers append file names directly.
void SetAppDataDir(const QString &dir) { appDataDir = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }
