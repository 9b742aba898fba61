/*
 * Reads each account setting from its environment variable on every call, falling back to the
 * compiled-in default.
 */
#include "commands/account/account_settings.h"

#include <cstdlib>

namespace kelvadra::commands {
namespace {

std::string setting(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset: set to "" it still gives the default.
    return value && *value ? value : fallback;
}

}  // namespace

AccountSettings account_settings() {
    return AccountSettings{
        .account_api_base = setting("KELVADRA_ACCOUNT_API_BASE", "https://account.orvane.com"),
        .wechat_app_id = setting("KELVADRA_WECHAT_APP_ID", "wx5f3c8a1d2e7b9046"),
        .wechat_redirect_url = setting("KELVADRA_WECHAT_REDIRECT_URL", "https://www.orvane.com"),
        .request_signing_text = setting("KELVADRA_REQUEST_SIGNING_TEXT", "Kv7q"),
        .wechat_connect_base = setting("KELVADRA_WECHAT_CONNECT_BASE", "https://open.weixin.qq.com"),
    };
}

}  // namespace kelvadra::commands
