#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>

// The program's QCoreApplication sets the process locale before any
// database work; the engine opens files by names in that locale and settles
// on it at its first use, so these tests do the same up front, in UTF-8.
int main(int argc, char **argv)
{
    if (!std::setlocale(LC_ALL, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
