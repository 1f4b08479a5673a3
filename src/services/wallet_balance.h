#pragma once

// A relay's prepaid wallet as the program reads it. Relays answer their wallet and token-usage endpoints in
// many shapes: the figures may sit a few envelopes deep, under several spellings, as numbers or as text with
// currency signs and thousands separators. Everything here is pure; the requests are in wallet_fetch.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/record.h"

namespace velmora {

struct WalletBalance {
  double amount = 0;      // remaining money, in `displayType`
  double usedAmount = 0;  // money spent
  std::string displayType;
  std::uint64_t quota = 0;      // remaining quota units
  std::uint64_t usedQuota = 0;  // quota units spent
  std::uint64_t totalAvailable = 0;
  std::string username;
  std::string group;

  friend bool operator==(const WalletBalance&, const WalletBalance&) = default;
};

template <>
struct RecordSchema<WalletBalance> {
  static constexpr std::string_view name = "WalletBalance";
  static inline const auto fields = std::make_tuple(
      required("amount", &WalletBalance::amount), required("usedAmount", &WalletBalance::usedAmount),
      required("displayType", &WalletBalance::displayType), required("quota", &WalletBalance::quota),
      required("usedQuota", &WalletBalance::usedQuota), required("totalAvailable", &WalletBalance::totalAvailable),
      required("username", &WalletBalance::username), required("group", &WalletBalance::group));
};

// Where a relay gives quota but no money figure, this many quota units make one unit of money.
inline constexpr double kQuotaUnitsPerMoneyUnit = 500000.0;

// A decimal number as text: optional sign, digits with an optional fraction, optional exponent. Words such as
// "inf" or "nan" are not numbers here.
std::optional<double> parse_decimal_number(std::string_view text);

// A count of quota units from any number: negative gives 0, fractions round half away from zero, values beyond
// the 64-bit range saturate, NaN gives 0.
std::uint64_t quota_count(double value);

// A money or quota figure from a number, or from text such as "￥1,234.50元" or "12 CNY".
std::optional<double> wallet_number(const Json* value);

// The object that carries the wallet figures: the value itself or one found under the usual envelopes, at most
// four levels below the root.
const Json* find_wallet_data(const Json& value, int depth = 0);

Result<WalletBalance> parse_wallet_balance(const Json& root);

// A body as JSON after the byte-order marks and white space some relays put around it.
Result<Json> parse_http_json_body(std::string_view bytes);

// The message for an answer that is not JSON: what it was (empty, a web page, other text), the status and the
// content type.
AppError wallet_response_format_error(std::uint16_t status, std::string_view content_type, std::string_view body);

// The seconds a 429 answer asks us to wait: its Retry-After as a number of seconds, 30 when it gives none we can
// read, at least 1 and at most 300.
std::uint64_t wallet_retry_after_seconds(const HttpResponse& response);

}  // namespace velmora
