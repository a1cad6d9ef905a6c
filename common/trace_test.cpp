/*
 * Verifies that MK_TRACE frames push onto and pop off the calling thread's chain, including when
 * an exception unwinds through a frame.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace common {
namespace {

void throwsInside() {
    MK_TRACE("inner");
    throw std::runtime_error("x");
}

TEST(TraceChain, FramesPopOnReturnAndOnExceptions) {
    // Assumes this thread's chain starts empty.
    EXPECT_EQ(traceHead(), nullptr);
    {
        MK_TRACE("outer");
        ASSERT_NE(traceHead(), nullptr);
        EXPECT_STREQ(traceHead()->label(), "outer");
        EXPECT_THROW(throwsInside(), std::runtime_error);
        EXPECT_STREQ(traceHead()->label(), "outer");
    }
    EXPECT_EQ(traceHead(), nullptr);
}

}  // namespace
}  // namespace common
