#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The logged-in user and the six rights the program knows.
class TUser {
public:
    TUser(const QString &name, int32_t permissions);

    // Throws Exception(Translate("Нет прав")) unless the user holds the right.
    void Check(uint8_t right) const;
    bool HasRight(uint8_t right) const;

    QString Name;
    uint8_t Rights = 0;  // bit n = right n; only 0 to 5 exist
};

enum TRight : uint8_t {
    rightDictionaries = 0,
    rightFuelJournals = 1,
    rightSyncRead = 2,
    rightSyncWriteLists = 3,
    rightSettings = 4,
    rightEditTransactions = 5,
};
constexpr int kRightCount = 6;

// Set once after the login; lives until the program ends.
extern std::unique_ptr<TUser> CurrentUser;
// What every action's handler asks first: throws Exception(Translate("Нет
// прав")) unless a user is logged in and holds the right. A start-up that
// ended before the login leaves no user, and then no right at all.
void CheckCurrentRight(uint8_t right);
// The names of the six rights, one per right, in right order.
extern const QStringList RightNames;
