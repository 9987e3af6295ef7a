/*
 * Lets one holder at a time through. Installed hooks take over both calls and the plain flag stays
 * as it was, so change hooks only while the latch is free.
 */
#include "system/process/kx_busy_latch.h"

namespace kx {

namespace {

bool g_taken = false;
BusyLatchTakeFn g_take = nullptr;
BusyLatchReleaseFn g_release = nullptr;

} // namespace

bool busy_latch_take()
{
    if (g_take)
        return g_take();
    if (g_taken)
        return false;
    g_taken = true;
    return true;
}

void busy_latch_release()
{
    if (g_release) {
        g_release();
        return;
    }
    g_taken = false;
}

void busy_latch_hooks_set(BusyLatchTakeFn take, BusyLatchReleaseFn release)
{
    g_take = take;
    g_release = release;
}

} // namespace kx
