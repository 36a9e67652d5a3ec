// The main of every test program: logging to the stand-in's file when
// VESK_LOG_FILE is set, GoogleTest's own output otherwise.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
