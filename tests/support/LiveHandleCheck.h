#pragma once
// A fixture that fails a test which leaves a message data handle alive.
#include <gtest/gtest.h>

#include "MsgBufferStandin.h"

class LiveHandleCheck : public testing::Test {
protected:
    void SetUp() override { m_liveBefore = MsgStandin_LiveNodes(); }
    void TearDown() override { EXPECT_EQ(MsgStandin_LiveNodes(), m_liveBefore) << "a data handle was not given back"; }

private:
    int64_t m_liveBefore = 0;
};
