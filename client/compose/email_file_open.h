#pragma once
// Command 16466, "Open Email File": the Open dialog for a message file
// (.eml or .msg), starting where the last one was chosen; a chosen file
// whose text is a message opens in the compose window for editing.

#include "core/string/kx_string.h"

namespace ostrel {

inline constexpr const char* EMAIL_FILE_OPEN_TITLE = "Open Email File";
inline constexpr const char* EMAIL_FILE_NOT_MIME = "The file is not valid MIME format.";

// Shows the dialog and opens the chosen file; false when cancelled, when
// the file is not a message, or when the compose did not send.
bool email_file_open();

} // namespace ostrel
