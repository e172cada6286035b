#pragma once

#include <cstdint>

// Sets a baud rate that has no B-constant (14400, 128000, 256000) through
// the kernel's arbitrary-rate request; 0 or errno. Kept apart because its
// kernel header clashes with <termios.h>.
int SetCustomBaud(int fd, uint32_t baud);
