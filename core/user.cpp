/*
 * Keeps the logged-in user's rights as a bit mask and turns a missing right, or a missing user,
 * into a thrown exception.
 */
#include "user.h"

#include "core/localize.h"
#include "platform/base/exception.h"

std::unique_ptr<TUser> CurrentUser;

const QStringList RightNames = {
    QStringLiteral("Редактирование справочников"),
    QStringLiteral("Регистрация приема/выдачи топлива"),
    QStringLiteral("Синхронизация данных. Чтение транзакций"),
    QStringLiteral("Синхронизация данных. Запись справочников"),
    QStringLiteral("Настройка программы"),
    QStringLiteral("Изменение транзакций"),
};

TUser::TUser(const QString &name, int32_t permissions) : Name(name)
{
    // Masks to bits 0 to 5: (1 << 6) - 1 is 63, so permissions of 255 store 63.
    Rights = static_cast<uint8_t>(permissions & ((1 << kRightCount) - 1));
}

// Rights 6 and 7 are always clear after the masking; above 7 no shift is tried.
bool TUser::HasRight(uint8_t right) const { return right <= 7 && (Rights >> right & 1) != 0; }

void TUser::Check(uint8_t right) const
{
    if (!HasRight(right)) throw Exception(Translate(QStringLiteral("Нет прав")));
}

void CheckCurrentRight(uint8_t right)
{
    if (!CurrentUser) throw Exception(Translate(QStringLiteral("Нет прав")));
    CurrentUser->Check(right);
}
