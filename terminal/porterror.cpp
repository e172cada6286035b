/*
 * Turns a serial port's system error code into text for the operator. PortErrorSentence picks the
 * interface-language sentence for the code, and PortErrorLine and PortErrorText put it after
 * "COMn:" together with the system's own text from SerialPort::errorText, either in parentheses on
 * one line or on the line beneath.
 */
#include "terminal/porterror.h"

#include "core/localize.h"
#include "platform/serial/serialport.h"

#include <cerrno>

QString PortErrorSentence(int code)
{
    // Several codes share one sentence; any code not listed here, 0 and negative codes included,
    // gets the general sentence with its number filled in.
    switch (code) {
    case ENOENT: return Translate(QStringLiteral("порт не найден"));
    case ENODEV:
    case ENXIO: return Translate(QStringLiteral("устройство порта отсутствует или отключено"));
    case EACCES:
    case EPERM: return Translate(QStringLiteral("нет прав на доступ к порту"));
    case EBUSY: return Translate(QStringLiteral("порт занят другой программой"));
    case EIO: return Translate(QStringLiteral("ошибка ввода-вывода порта"));
    case ETIMEDOUT: return Translate(QStringLiteral("порт не принял данные вовремя"));
    case ENOTTY: return Translate(QStringLiteral("устройство не является последовательным портом"));
    case EINVAL: return Translate(QStringLiteral("порт не принимает заданные параметры связи"));
    case EBADF: return Translate(QStringLiteral("порт закрыт"));
    default: return Translate(QStringLiteral("ошибка порта (код %1)")).arg(code);
    }
}

QString PortErrorLine(int portNo, int code)
{
    // The two-argument arg fills %2 and %3 in one pass, so a sentence that itself contains "%3" is
    // not substituted a second time.
    return QStringLiteral("COM%1: %2 (%3)").arg(portNo).arg(PortErrorSentence(code), SerialPort::errorText(code));
}

QString PortErrorText(int portNo, int code)
{
    return QStringLiteral("COM%1: %2\n%3").arg(portNo).arg(PortErrorSentence(code), SerialPort::errorText(code));
}
