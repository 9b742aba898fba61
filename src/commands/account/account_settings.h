#pragma once
// Settings of the account side: compiled-in defaults, each replaced by an
// environment variable of the program's own when that is set.

#include <string>

namespace kelvadra::commands {

struct AccountSettings {
    std::string account_api_base;      // KELVADRA_ACCOUNT_API_BASE, no trailing "/"
    std::string wechat_app_id;         // KELVADRA_WECHAT_APP_ID
    std::string wechat_redirect_url;   // KELVADRA_WECHAT_REDIRECT_URL
    std::string request_signing_text;  // KELVADRA_REQUEST_SIGNING_TEXT
    std::string wechat_connect_base;   // KELVADRA_WECHAT_CONNECT_BASE, host of the QR-connect page
};

// Read afresh on each call, so that every request sees the current values.
AccountSettings account_settings();

}  // namespace kelvadra::commands
