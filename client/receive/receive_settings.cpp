// The global settings the receive engine reads, in a file of their own: the
// settings' declarations and the message store's share names.
#include "client/receive/receive_settings.h"

#include "client/client_settings.h"
#include "client/email_client.h"

namespace ostrel {

bool receive_setting_on(const char* key)
{
    const ClientSettings* settings = email_client().settings;
    if (!settings)
        return false;
    const SettingValue* value = settings->find(key);
    return value && value->checked();
}

} // namespace ostrel
