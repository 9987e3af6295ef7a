#pragma once

namespace ostrel {

// A global flag setting ("ExpiryObeyed", ...); false before the settings
// exist.
bool receive_setting_on(const char* key);

} // namespace ostrel
