/*
 * Checks how parse_user_record reads uid, token and nickName from a parsed JSON value, in which
 * order missing members are reported, and how write_user_info and default_nick_name produce text.
 */
#include <gtest/gtest.h>

#include "commands/account/user_record.h"

namespace kelvadra::commands {
namespace {

using nlohmann::json;

TEST(UserRecord, ReadsTheThreeMembers) {
    struct Case {
        const char* user;
        std::string uid, token, nick;
    } cases[] = {
        {R"({"uid":10086,"token":"t"})", "10086", "t", "用户10086"},
        {R"({"uid":"","token":"t"})", "", "t", "用户"},
        {R"({"uid":"u","token":"t","nickName":""})", "u", "t", ""},
        {R"({"uid":"u","token":"t","nickName":false})", "u", "t", "0"},
        {R"({"uid":"u","token":"t","nickName":null})", "u", "t", "用户u"},
        {R"({"uid":true,"token":1.5,"nickName":" 小明 ","level":9})", "1", "1.5", " 小明 "},
    };
    // Rows show that scalars become text (10086 gives "10086", true gives "1", false gives "0",
    // 1.5 gives "1.5"), that a missing or null nickName falls back to the default built from uid,
    // that an empty one is kept as it is, and that extra members such as level are ignored.
    for (const auto& c : cases) {
        auto user = parse_user_record(json::parse(c.user));
        ASSERT_TRUE(user) << c.user << ": " << user.error();
        EXPECT_EQ(user->uid, c.uid) << c.user;
        EXPECT_EQ(user->token, c.token) << c.user;
        EXPECT_EQ(user->nickName, c.nick) << c.user;
    }
}

TEST(UserRecord, MissingMembersInOrder) {
    struct Case {
        const char* user;
        const char* error;
    } cases[] = {
        {R"({"uid":null,"token":"t"})", "缺少 uid"},
        {R"({"token":"t"})", "缺少 uid"},
        {R"({})", "缺少 uid"},
        {R"({"uid":"u","token":null})", "缺少 token"},
        {R"({"uid":"u","token":{"v":1}})", "缺少 token"},
        {R"({"uid":[1],"token":"t"})", "缺少 uid"},
        {R"([])", "缺少 uid"},
        {R"("uid")", "缺少 uid"},
        {R"(null)", "缺少 uid"},
    };
    // uid is checked before token, so a record lacking both reports uid; null, objects, arrays and
    // a record that is not an object all count as missing.
    for (const auto& c : cases) {
        auto user = parse_user_record(json::parse(c.user));
        ASSERT_FALSE(user) << c.user;
        EXPECT_EQ(user.error(), c.error) << c.user;
    }
}

TEST(UserRecord, JsonFormHasTheThreeMembersInOrder) {
    // Members are written in the order uid, token, nickName, with JSON escapes for quotes,
    // newlines and backslashes.
    EXPECT_EQ(write_user_info({"10086", "", "用户10086"}), R"({"uid":"10086","token":"","nickName":"用户10086"})");
    EXPECT_EQ(write_user_info({"a\"b", "t\n", "\\"}), R"({"uid":"a\"b","token":"t\n","nickName":"\\"})");
    EXPECT_EQ(default_nick_name("42"), "用户42");
}

}  // namespace
}  // namespace kelvadra::commands
