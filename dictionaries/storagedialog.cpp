/*
 * Helpers of the storage dialogs: read a volume typed with a comma or a point, check that a fuel
 * is chosen and the volume is positive, and return a list's chosen key.
 */
#include "dictionaries/storagedialog.h"

#include <QComboBox>
#include <QLineEdit>

QVariant TypedVolume(const QLineEdit *edit)
{
    bool ok = false;
    const double v = edit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}

bool StorageInputComplete(const QComboBox *fuel, const QLineEdit *volume)
{
    const QVariant v = TypedVolume(volume);
    return fuel->currentIndex() >= 0 && v.isValid() && v.toDouble() > 0;
}

QVariant ChosenKey(const QComboBox *combo) { return combo->currentIndex() >= 0 ? combo->currentData() : QVariant(); }
