#pragma once
// Rotating backups: before a file that matters is replaced, its old content
// is kept beside it as numbered copies, ".bk1" the newest and the highest
// number the oldest.

#include "core/string/kx_string.h"

namespace kx {

// Flags of file_backup.
constexpr int BACKUP_ALWAYS = 1;             // skip the unchanged-file test
constexpr int BACKUP_NAME_NO_EXTENSION = 8;  // report.bk1 for report.txt

// Keeps at most 25 copies of the file at path (8-bit; a leading '|' marks
// UTF-8) in folder (empty: the file's own folder): the oldest copy is
// deleted, each copy moves one number up and the file is copied to ".bk1"
// with its time stamps. Nothing is done when the file's last-write time
// equals that of ".bk1" (within 2 seconds) unless BACKUP_ALWAYS is set.
// 0 a copy was made; 1 failed (no file, an unusable path or folder, or the
// copy failed, in which case the copies are moved back down); 2 the file
// equals its newest copy. Callers go on whatever it returns.
[[nodiscard]] int file_backup(const String& path, const String& folder, int flags);

} // namespace kx
