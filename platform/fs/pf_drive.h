#pragma once
// Whether a file lies on a removable drive (a USB stick, a memory card), for
// the start-up's portable-mode decision.
//
// Linux has no drive letters: the drive of a path is the mount that holds
// it (the longest mount point of /proc/self/mountinfo that the path's real
// form lies under), its device the mount's source, and the device is
// removable when /sys/block/<disk>/removable reads 1, <disk> being the
// device itself or the disk whose partition it is.

namespace kx {

// Whether the file or folder at native (UTF-8) lies on a removable drive.
// False for a path on no block device (tmpfs, a network mount, ...).
bool pf_drive_path_is_removable(const char* native);

// Tests redirect the probe: sys_root stands for /sys and mountinfo for
// /proc/self/mountinfo. Null restores each.
void pf_drive_roots_set(const char* sys_root, const char* mountinfo);

} // namespace kx
