/*
 * Checks the wallet parsing helpers against literal relay answers, without any network. Tables
 * pair an input with the expected figures, seconds or error message, and each failed check prints
 * the input it was working on. The parsed() helper calls value() on the JSON step, so its literals
 * must be valid JSON and the errors compared come from parse_wallet_balance.
 */
#include "services/wallet_balance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

Result<WalletBalance> parsed(std::string_view answer) { return parse_wallet_balance(parse_json(answer).value()); }

TEST(ParseWalletBalance, FiguresFromTheShapesRelaysUse) {
  struct Case {
    const char* answer;
    double amount, used_amount;
    std::uint64_t quota, used_quota, total_available;
  };
  // A quota of 12.5 rounds to 13, and 13 / 500000 gives 0.000026. In the array row the first
  // element has no figures, so the search moves on to the second, whose 250000 used units make
  // 0.5. The row with four nested "data" members has its figures at depth 4, the last one
  // searched.
  const Case cases[] = {
      {R"({"data":{"quota":1000000}})", 2.0, 0, 1000000, 0, 1000000},
      {R"({"data":{"balance":"￥1,234.50元"}})", 1234.5, 0, 0, 0, 0},
      {R"({"quota":-5,"amount":3})", 3, 0, 0, 0, 0},
      {R"({"quota":12.5})", 0.000026, 0, 13, 0, 13},
      {R"({"quota":"1,000","amount":"1,000 CNY"})", 1000, 0, 1000, 0, 1000},
      {R"([{"other":1},{"wallet":{"walletBalance":"$3 USD","usedQuota":"250000"}}])", 3, 0.5, 0, 250000, 0},
      {R"({"code":0,"data":{"data":{"data":{"data":{"remainQuota":500000}}}}})", 1, 0, 500000, 0, 500000},
      {R"({"data":{"total_available":1000000,"total_used":500000}})", 2, 1, 1000000, 500000, 1000000},
      // The first key present decides, even when its value is of no use: "amount" wins over "balance".
      {R"({"amount":"n/a","balance":5,"quota":1500000})", 3, 0, 1500000, 0, 1500000},
  };
  for (const auto& c : cases) {
    const auto balance = parsed(c.answer);
    ASSERT_TRUE(balance) << c.answer << " " << app_error_text(balance.error());
    EXPECT_DOUBLE_EQ(balance->amount, c.amount) << c.answer;
    EXPECT_DOUBLE_EQ(balance->usedAmount, c.used_amount) << c.answer;
    EXPECT_EQ(balance->quota, c.quota) << c.answer;
    EXPECT_EQ(balance->usedQuota, c.used_quota) << c.answer;
    EXPECT_EQ(balance->totalAvailable, c.total_available) << c.answer;
    EXPECT_EQ(balance->displayType, "CNY") << c.answer;
  }
}

TEST(ParseWalletBalance, TextFieldsAndTheWrittenForm) {
  // The figures disagree on purpose: the stated amount 1234.5 is kept although 3000000 / 500000
  // would give 6, and the stated "2" spent is kept over 1 / 500000.
  const auto balance = parsed(R"({"success":true,"data":{"amount":1234.5,"quota":"3000000","used_quota":1,)"
                              R"("used_amount":"2","currency":"USD","user_name":"bob","groupName":"vip"}})");
  ASSERT_TRUE(balance);
  // The expected text fixes the member names and their order as RecordSchema lists them, so a
  // reordered schema fails here.
  EXPECT_EQ(write_record(*balance), R"({"amount":1234.5,"usedAmount":2.0,"displayType":"USD","quota":3000000,)"
                                    R"("usedQuota":1,"totalAvailable":3000000,"username":"bob","group":"vip"})");
  // A display type that is not text falls back to CNY, and the array given as user name does not
  // fail the answer.
  EXPECT_EQ(parsed(R"({"amount":1,"display_type":7,"username":["x"]})")->displayType, "CNY");
}

TEST(ParseWalletBalance, Refusals) {
  // The first five are refusals and show which message wins: "error" goes before "message". Five
  // nested "data" members put the amount one level too deep. In the last two the object is found
  // by its key but holds no usable figure.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"success":false})", "钱包余额查询失败。"},
      {R"({"success":false,"message":""})", ""},
      {R"({"code":false,"error":{"message":"token expired"},"message":"other"})", "token expired"},
      {R"({"success":false,"data":{"error":{"message":"inner"}}})", "inner"},
      {R"({"success":false,"detail":7})", "钱包余额查询失败。"},
      {R"({"data":{"data":{"data":{"data":{"data":{"amount":1}}}}}})", "钱包接口响应中缺少可用的余额字段。"},
      {R"({"message":"hello"})", "钱包接口响应中缺少可用的余额字段。"},
      {R"({"quota":null})", "钱包接口响应中缺少有效的 amount 或 quota。"},
      {R"({"amount":"abc","quota":0})", "钱包接口响应中缺少有效的 amount 或 quota。"},
  };
  for (const auto& [answer, message] : cases) {
    const auto balance = parsed(answer);
    ASSERT_FALSE(balance) << answer;
    EXPECT_EQ(app_error_text(balance.error()), message) << answer;
  }
}

TEST(WalletNumber, NumbersAndMoneyText) {
  // The left side is JSON source, so 12 is a number while a quoted "$$12" is text. Repeated signs
  // and units are all removed, and the full-width comma counts as a separator.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"12", 12.0},          {"-3.5", -3.5},           {R"("$$12")", 12.0},      {R"("12 CNYCNY")", 12.0},
      {R"(" ¥1，000 ")", 1000}, {R"("+5e2")", 500.0},     {R"("8RMB")", 8.0},       {R"("abc")", std::nullopt},
      {R"("inf")", std::nullopt}, {R"("")", std::nullopt}, {"true", std::nullopt},  {"null", std::nullopt},
      {R"("1e")", std::nullopt}, {R"(".5")", 0.5},
  };
  for (const auto& [value, expected] : cases) {
    const Json json = parse_json(value).value();
    EXPECT_EQ(wallet_number(&json), expected) << value;
  }
  EXPECT_EQ(wallet_number(nullptr), std::nullopt);
}

TEST(WalletRetryAfter, SecondsFromTheHeader) {
  // 900 is capped at 300, but the number beyond 64 bits, the date and the value with a control
  // character are all unreadable and give 30.
  const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
      {std::nullopt, 30}, {"0", 1},  {"900", 300}, {"+45", 45}, {" 12 ", 12}, {"", 30},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 30}, {"99999999999999999999999", 30}, {"-1", 30}, {"1\x01", 30},
  };
  for (const auto& [value, seconds] : cases) {
    HttpResponse response;
    response.status = 429;
    if (value) response.headers.push_back({"retry-after", *value});
    EXPECT_EQ(wallet_retry_after_seconds(response), seconds) << value.value_or("(none)");
  }
}

TEST(WalletResponseFormatError, SaysWhatCameInstead) {
  EXPECT_EQ(app_error_text(wallet_response_format_error(200, "", "")), "钱包接口返回了空响应，HTTP 200，Content-Type：未知。");
  // The blanks before "<" do not hide the page, and the content type is shown trimmed.
  EXPECT_EQ(app_error_text(wallet_response_format_error(503, " text/html ", "  \n<html>")),
            "钱包接口返回了网页内容（可能是网关验证页或维护页），HTTP 503，Content-Type：text/html。");
  // A byte-order mark in front of the page is not skipped here.
  EXPECT_EQ(app_error_text(wallet_response_format_error(200, "text/plain", "\xEF\xBB\xBF<html>")),
            "钱包接口返回了非 JSON 内容，HTTP 200，Content-Type：text/plain。");
}

TEST(ParseHttpJsonBody, ByteOrderMarksAndBlanksAroundTheValue) {
  // Two marks in a row, with blanks before and after them, are all removed.
  EXPECT_EQ(parse_http_json_body(" \xEF\xBB\xBF\xEF\xBB\xBF {\"a\":1} \n").value(), Json({{"a", 1}}));
  EXPECT_FALSE(parse_http_json_body("  "));
  // A second value after the first is an error and is not dropped.
  EXPECT_FALSE(parse_http_json_body("{} {}"));
}

TEST(QuotaCount, RoundsHalfAwayFromZeroAndSaturates) {
  EXPECT_EQ(quota_count(12.5), 13u);
  EXPECT_EQ(quota_count(12.49), 12u);
  EXPECT_EQ(quota_count(-3), 0u);
  EXPECT_EQ(quota_count(std::nan("")), 0u);
  // 1e30 lies far above 2^64, about 1.8e19, so the result is the largest count.
  EXPECT_EQ(quota_count(1e30), UINT64_MAX);
}

}  // namespace
}  // namespace velmora
