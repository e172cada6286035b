#pragma once

// The window side of the database layer's wait for a server that does not
// answer (platform/db/serverwait.h): past the notice time the busy cursor
// and a small box naming the server, whose «Отмена» cancels the call; for a
// call that does not come back even then, the box again, whose «Завершить
// программу» ends the program.

namespace db {
class ServerWait;
}

// Shows the box over the active window until the call is back (true when
// the operator cancelled it).
bool ShowServerWait(db::ServerWait &wait);

// Makes ShowServerWait the database layer's hook.
void InstallServerWaitBox();
