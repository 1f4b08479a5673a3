/*
 * Turns a relay's wallet answer into a WalletBalance and describes the answers that cannot be
 * turned into one. Bytes become JSON in parse_http_json_body; parse_wallet_balance then rejects
 * refusals, lets find_wallet_data locate the object with the figures, and reads its members
 * through wallet_number and quota_count. The remaining functions word the error for a body that is
 * not JSON and read the wait out of a rate-limit answer. No state is kept between calls.
 */
#include "services/wallet_balance.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/json_pointer.h"
#include "core/text.h"

namespace velmora {
namespace {

constexpr std::uint64_t kDefaultRetryAfterSeconds = 30;
constexpr std::uint64_t kMaxRetryAfterSeconds = 300;

// The member of the first key present in `object`, null values included; nullptr when none is present.
const Json* first_present(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return nullptr;
  for (std::string_view key : keys) {
    const auto found = object.find(std::string(key));
    // The pointer refers into `object`, so it is valid only while that value lives unchanged.
    if (found != object.end()) return &*found;
  }
  return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `suffix` must not be empty: every text ends with the empty string, so the loop would not stop.
void strip_suffix_repeatedly(std::string& text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.erase(text.size() - suffix.size());
}

std::uint64_t count_field(const Json* value) {
  if (value == nullptr) return 0;
  // Unsigned integers bypass double, which is exact only up to 2^53; 9007199254740993 would
  // otherwise come back as 9007199254740992.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto number = wallet_number(value);
  return number ? quota_count(*number) : 0;
}

std::string text_field(const Json* value) { return value != nullptr && value->is_string() ? value->get<std::string>() : ""; }

// Only a JSON boolean counts, so "code":0 is not taken for a refusal.
bool is_boolean_false(const Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_boolean() && !found->get<bool>();
}

// The relay's own words for a refusal, from the places relays put them.
std::string refusal_message(const Json& root) {
  for (std::string_view pointer : {"/error/message", "/data/error/message", "/message", "/detail"}) {
    if (const Json* value = json_pointer_value(root, pointer)) {
      // The first place that exists ends the search, whatever it holds: an empty message is
      // returned empty, and "detail":7 gives the general text.
      return value->is_string() ? value->get<std::string>() : "钱包余额查询失败。";
    }
  }
  return "钱包余额查询失败。";
}

}  // namespace

// The grammar is checked by hand before from_chars converts, because from_chars would accept "inf"
// and "nan".
std::optional<double> parse_decimal_number(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t mantissa_start = at;
  std::size_t digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  }
  // Digits are counted on both sides of the point, so ".5" and "5." pass while "." does not.
  if (digits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == exponent_start) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // from_chars takes no leading "+"; the sign is put back afterwards.
  double value = 0;
  const char* first = text.data() + mantissa_start;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  // from_chars leaves `value` untouched here, so the result has to be chosen: "1e999" becomes
  // infinity and "1e-999" becomes zero.
  if (error == std::errc::result_out_of_range) {
    // Overflow is infinite and underflow is zero, as for any decimal reader.
    const bool large = text.find_first_of("eE") == std::string_view::npos ||
                       text[text.find_first_of("eE") + 1] != '-';
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return text.front() == '-' ? -value : value;
}

std::uint64_t quota_count(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);  // half away from zero
  // The bound is 2^64, the first double that no longer fits. It must be tested before the cast,
  // which is undefined for larger values.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

std::optional<double> wallet_number(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return std::nullopt;
  std::string text(trim(value->get_ref<const std::string&>()));
  for (std::string_view separator : {",", "，"}) {
    // The search resumes at the same position because erasing moves the next character there.
    // Grouping is not checked, so "1,2,3" reads as 123.
    for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, at)) {
      text.erase(at, separator.size());
    }
  }
  // Passes repeat until one strips nothing, so signs may be mixed: "￥$12" loses ￥ in the first
  // pass and $ in the second. A minus must follow the sign: "$-3" reads as -3, "-$3" is not a
  // number.
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view sign : {"$", "￥", "¥"}) {
      if (text.starts_with(sign)) {
        text.erase(0, sign.size());
        stripped = true;
      }
    }
  }
  for (std::string_view unit : {"CNY", "RMB", "USD", "元"}) strip_suffix_repeatedly(text, unit);
  // The second trim removes the blank a unit leaves behind, as in "12 CNY".
  return parse_decimal_number(trim(text));
}

const Json* find_wallet_data(const Json& value, int depth) {
  // The root is depth 0. Arrays use up a level just as envelopes do.
  if (depth >= 5) return nullptr;
  if (value.is_object()) {
    // Presence is enough, so {"quota":null} is chosen here and refused later by
    // parse_wallet_balance.
    if (first_present(value, {"amount", "wallet_balance", "walletBalance", "quota", "total_available",
                              "totalAvailable", "remain_quota", "remainQuota"}) != nullptr) {
      return &value;
    }
    // "balance" can be a figure or an envelope. It counts as a figure only when it reads as a
    // number; an object under it is searched below.
    if (wallet_number(first_present(value, {"balance"}))) return &value;
    for (std::string_view envelope : {"data", "wallet", "balance", "result", "account", "usage"}) {
      const Json* inner = first_present(value, {envelope});
      if (inner == nullptr) continue;
      if (const Json* found = find_wallet_data(*inner, depth + 1)) return found;
    }
    return nullptr;
  }
  if (value.is_array()) {
    for (const Json& element : value) {
      if (const Json* found = find_wallet_data(element, depth + 1)) return found;
    }
  }
  return nullptr;
}

Result<WalletBalance> parse_wallet_balance(const Json& root) {
  // Tested before the search, so figures inside a refused answer are not reported as a balance.
  if (root.is_object() && (is_boolean_false(root, "code") || is_boolean_false(root, "success"))) {
    return fail_message(refusal_message(root));
  }
  const Json* data = find_wallet_data(root);
  if (data == nullptr) return fail_message("钱包接口响应中缺少可用的余额字段。");
  WalletBalance balance;
  balance.quota = count_field(first_present(*data, {"quota", "total_available", "totalAvailable", "remain_quota", "remainQuota"}));
  balance.usedQuota = count_field(first_present(*data, {"used_quota", "usedQuota", "total_used", "totalUsed"}));
  const auto amount = wallet_number(first_present(
      *data, {"amount", "balance", "wallet_balance", "walletBalance", "remaining_amount", "remainingAmount"}));
  if (amount) {
    balance.amount = *amount;
  } else if (balance.quota > 0) {
    // 1000000 quota units give 2. A quota of 0 cannot stand in for the amount, since count_field
    // also returns 0 for a missing or unreadable value.
    balance.amount = static_cast<double>(balance.quota) / kQuotaUnitsPerMoneyUnit;
  } else {
    return fail_message("钱包接口响应中缺少有效的 amount 或 quota。");
  }
  const auto used_amount = wallet_number(first_present(*data, {"used_amount", "usedAmount"}));
  balance.usedAmount = used_amount ? *used_amount : static_cast<double>(balance.usedQuota) / kQuotaUnitsPerMoneyUnit;
  const Json* display_type = first_present(*data, {"display_type", "displayType", "currency"});
  balance.displayType = display_type != nullptr && display_type->is_string() ? display_type->get<std::string>() : "CNY";
  // The same spellings as for `quota`, but total_available comes first, so the two differ when a
  // relay sends both.
  balance.totalAvailable =
      count_field(first_present(*data, {"total_available", "totalAvailable", "quota", "remain_quota", "remainQuota"}));
  balance.username = text_field(first_present(*data, {"username", "user_name", "userName"}));
  balance.group = text_field(first_present(*data, {"group", "group_name", "groupName"}));
  return balance;
}

Result<Json> parse_http_json_body(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  // `rest` is a view into `text`, which must outlive the parse. It is trimmed again at the end
  // because blanks may follow the marks.
  std::string_view rest = trim(text);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  return parse_json(trim(rest));
}

AppError wallet_response_format_error(std::uint16_t status, std::string_view content_type, std::string_view body) {
  // worth_falling_back in wallet_fetch.cpp searches the finished message for these phrases, so
  // rewording them changes when the token-usage endpoint is asked.
  std::string_view kind = "非 JSON 内容";
  if (body.empty()) {
    kind = "空响应";
  } else {
    const std::string text = lossy_utf8(body);
    if (trim_start(text).starts_with('<')) kind = "网页内容（可能是网关验证页或维护页）";
  }
  const std::string_view type = trim(content_type);
  return AppError::Message("钱包接口返回了" + std::string(kind) + "，HTTP " + std::to_string(status) +
                           "，Content-Type：" + (type.empty() ? std::string("未知") : std::string(type)) + "。");
}

std::uint64_t wallet_retry_after_seconds(const HttpResponse& response) {
  const auto header = response.header("retry-after");
  if (!header) return kDefaultRetryAfterSeconds;
  for (char c : *header) {
    // Bytes above 0x7F fail one of the two comparisons whether char is signed or unsigned.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return kDefaultRetryAfterSeconds;
  }
  std::string_view text = trim(*header);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // A number too large for 64 bits counts as unreadable and gives 30, whereas a readable 900 is
  // capped at 300.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kDefaultRetryAfterSeconds;
  if (seconds == 0) return 1;
  return std::min(seconds, kMaxRetryAfterSeconds);
}

}  // namespace velmora
