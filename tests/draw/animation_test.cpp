// The animation switch and the frames of an animated picture.

#include "draw/kx_animation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kx {
namespace {

TEST(BitmapAnimated, FrameRectsStackDownward)
{
    BitmapAnimated picture;
    EXPECT_EQ(picture.loop_count, ANIMATION_LOOP_ENDLESS);
    ASSERT_TRUE(picture.create(32, 60, 32));
    picture.frame_height = 20;
    struct Row {
        int frame;
        Rect expected;
    };
    const Row rows[] = {{0, Rect(0, 0, 31, 19)}, {1, Rect(0, 20, 31, 39)}, {2, Rect(0, 40, 31, 59)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        EXPECT_EQ(picture.frame_rect(row.frame), row.expected);
    }

    picture.frames.add(BitmapAnimatedFrame{});
    picture.flag = 1;
    picture.counter = 3;
    picture.loop_count = 2;
    picture.clear();
    EXPECT_TRUE(picture.is_empty());
    EXPECT_EQ(picture.frame_height, 0);
    EXPECT_EQ(picture.flag, 0);
    EXPECT_EQ(picture.counter, 0);
    EXPECT_EQ(picture.loop_count, ANIMATION_LOOP_ENDLESS);
    // The loader refills the list; clearing leaves it.
    EXPECT_EQ(picture.frames.count, 1);
}

// The session is probed once a run, so each case has a process of its own.
TEST(Animation, OffInARemoteSession)
{
    // Other tests of the program may have started threads: a fresh child,
    // not a fork holding their locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("SSH_CONNECTION");
            unsetenv("SSH_CLIENT");
            unsetenv("XRDP_SESSION");
            std::exit(animation_allowed() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            setenv("XRDP_SESSION", "1", 1);
            std::exit(animation_allowed() ? 3 : 4);
        },
        ::testing::ExitedWithCode(4), "");
}

} // namespace
} // namespace kx
