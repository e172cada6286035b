// INI settings files (config.ini, desktop.ini, page and language files):
// every section and key of any bytes read as text, integer and Boolean.
#include "platform/ini/inifile.h"
#include "tests/fuzz/readers/scratchfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const IniFile ini(scratchFile(bytes, QStringLiteral("settings.ini")));
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
        }
    return 0;
}
