// The send animation: where the letter starts and lands, and when it does
// not fly (the option off, no branch, a remote session).

#include "client/send_animation.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// One placement to check. Rect edges are inclusive, so {0, 0, 799, 599} is 800 by 600 and a width
// is right - left + 1.
struct RectsCase {
    const char* name;
    Rect client;
    Rect branch;
    Rect visible;
    int unit;
    Rect from;
    Rect to;
};

TEST(SendAnimation, TheLetterFliesFromTheWindowsMiddleIntoTheBranchInsideTheTree)
{
    // With unit 10 the start is 90 wide: (800 - 90) / 2 = 355, up to 444. The end is 10 wide,
    // centred on the branch: 95 to 104. A branch at -60 would put it at -55, above the visible
    // part, so it is held at 40.
    const RectsCase cases[] = {
        {"branch in view", {0, 0, 799, 599}, {10, 100, 189, 119}, {0, 40, 199, 599}, 10, {355, 255, 444, 344},
         {95, 105, 104, 114}},
        {"branch scrolled above: held at the top", {0, 0, 799, 599}, {10, -60, 189, -41}, {0, 40, 199, 599}, 10,
         {355, 255, 444, 344}, {95, 40, 104, 49}},
        {"branch below: held at the bottom", {0, 0, 799, 599}, {10, 700, 189, 719}, {0, 40, 199, 599}, 10,
         {355, 255, 444, 344}, {95, 590, 104, 599}},
    };
    for (const RectsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SendAnimationRects r = send_animation_rects(c.client, c.branch, c.visible, c.unit);
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.to, c.to);
        EXPECT_EQ(r.from.right - r.from.left + 1, 9 * c.unit);
        EXPECT_EQ(r.to.right - r.to.left + 1, c.unit);
    }
}

// Kept at file level because count_flight gets only the rectangles and has nowhere else to report.
int flights = 0;
void count_flight(const SendAnimationRects&) { ++flights; }
bool remote_yes() { return true; }
bool remote_no() { return false; }

TEST(SendAnimation, NothingFliesWithTheOptionOffWithoutABranchOrInARemoteSession)
{
    ClientWorld world;
    EmailClient& c = email_client();
    ClientSettings settings;
    ClientSettings* old_settings = c.settings;
    c.settings = &settings;
    Mailbox* box = c.mailbox_add_by_name(String::from_cstr("anim"));
    const SendAnimateFn old_animate = send_animate_set(count_flight);
    const RemoteSessionFn old_remote = send_animation_remote_set(remote_no);
    flights = 0;

    EXPECT_FALSE(send_animation(box)) << "no branch";
    // Only the address matters: any non-null pointer makes the mailbox count as having a branch.
    int branch_stand_in = 0;
    box->branch = &branch_stand_in;
    (void)send_animation_remote_set(remote_yes);
    EXPECT_FALSE(send_animation(box)) << "remote session";
    (void)send_animation_remote_set(remote_no);
    settings.find("AnimateSend")->checked_set(false);
    EXPECT_FALSE(send_animation(box)) << "option off";
    settings.find("AnimateSend")->checked_set(true);
    // Option on, branch set, session local: the absent main window is the one reason left.
    EXPECT_FALSE(send_animation(box)) << "no main window";
    EXPECT_EQ(flights, 0);

    // The branch points at a local of this test, so it is cleared before the mailbox is removed.
    box->branch = nullptr;
    (void)send_animate_set(old_animate);
    (void)send_animation_remote_set(old_remote);
    c.mailbox_remove_at(c.mailbox_index(box));
    // The client must not keep pointing at settings, which dies with this test.
    c.settings = old_settings;
}

} // namespace
