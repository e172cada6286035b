#pragma once

// A database server frozen by SIGSTOP, as a machine that stops answering
// without closing its connections; it goes on at resume() or when the
// object goes.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

class StoppedServer {
public:
    explicit StoppedServer(pid_t server) : server_(server) { EXPECT_EQ(::kill(server_, SIGSTOP), 0); }
    ~StoppedServer() { resume(); }
    StoppedServer(const StoppedServer &) = delete;
    StoppedServer &operator=(const StoppedServer &) = delete;

    void resume()
    {
        if (stopped_) ::kill(server_, SIGCONT);
        stopped_ = false;
    }

private:
    const pid_t server_;
    bool stopped_ = true;
};
