/*
 * Sends the fields as a form-encoded POST through runtime::perform_http and answers the reply's
 * JSON, turning transport failures, a status outside 200..299 and unparsable text into prefixed
 * error texts.
 */
#include "commands/account/service_client.h"

#include "core/json_text.h"
#include "core/unicode_text.h"
#include "runtime/http_client.h"

namespace kelvadra::commands {

asio::awaitable<std::expected<nlohmann::json, std::string>> post_form_json(std::string url, core::FormPairs fields,
                                                                           std::chrono::seconds stall_limit) {
    // No overall time limit: a slow reply that keeps making headway runs to the end, and only a
    // stall of stall_limit ends it.
    runtime::HttpRequest request{
        .method = "POST",
        .url = std::move(url),
        .headers = {"Content-Type: application/x-www-form-urlencoded"},
        .body = core::serialize_form(fields),
        .total_timeout = std::nullopt,
        .stall_limit = stall_limit,
    };
    auto response = co_await runtime::perform_http(std::move(request));
    if (!response) {
        // Only a failure while reading the body gets the read prefix; every other kind counts as a
        // failed request.
        const bool body_failed = response.error().kind == runtime::HttpFailure::Body;
        co_return std::unexpected((body_failed ? "读取响应失败: " : "请求失败: ") + response.error().message);
    }
    // The body is read whole before the status is judged, and the status is
    // judged before the body is parsed.
    const std::string text = core::decode_utf8_lossy(response->body);
    // A 404, for example, answers "服务器错误: " followed by status_line(404), and the body is never
    // parsed.
    if (response->status < 200 || response->status > 299)
        co_return std::unexpected<std::string>("服务器错误: " + runtime::status_line(response->status));
    auto value = core::parse_json_text(text);
    if (!value) co_return std::unexpected<std::string>("响应解析失败: " + value.error());
    co_return std::move(*value);
}

}  // namespace kelvadra::commands
