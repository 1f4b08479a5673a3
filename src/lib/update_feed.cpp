/*
 * Works out whether a feed's answer offers something newer than the running version, and prepares
 * the request that asks for it. A check begins with update_feed_url and update_check_headers,
 * which turn settings and page headers into an address and the few headers it may carry; the
 * parsed reply then goes to read_update_offer. That function leans on the version parser and its
 * ordering, and the ordering in turn relies on the parser having refused leading zeros. No state
 * is kept between calls and no network work is done here.
 */
#include "lib/update_feed.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "core/url.h"

namespace velmora {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> version_number(std::string_view text) {
  // Refusing leading zeros leaves each number one spelling: "0" passes, "01" does not.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars reports a value beyond 64 bits as an error instead of wrapping, so
  // 99999999999999999999 is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "beta..1" gives "beta", "" and "1", which lets the caller refuse the gap.
// The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool is_identifier(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Pre-release identifiers: numbers compare as numbers and sort before words; words compare as text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = is_digits(a);
  const bool b_number = is_digits(b);
  if (a_number && b_number) {
    // Parsed numbers have no leading zeros, so the longer one is larger: "11" beats "2" by length.
    // Equal lengths compare correctly as text.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that itself contains the placeholder
  // is not expanded again and the loop ends.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// "https://host:port" of an https address without user information; absent for anything else.
std::optional<std::string> https_origin(std::string_view address) {
  const auto url = parse_url(address);
  if (!url || url->scheme != "https" || url->host.empty() || url->has_credentials) return std::nullopt;
  return url->scheme + "://" + url->host + ":" + url->port;
}

}  // namespace

// The three numbers decide first, then the pre-release lists. When either list is empty the counts
// are compared in reverse: 1.0.0 against 1.0.0-rc.1 compares 2 with 0 and comes out greater, while
// two plain releases compare 0 with 0 and are equal.
std::strong_ordering UpdateVersion::operator<=>(const UpdateVersion& other) const {
  if (auto order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); order != 0) {
    return order;
  }
  // A release sorts after its own pre-releases.
  if (prerelease.empty() || other.prerelease.empty()) return other.prerelease.size() <=> prerelease.size();
  const std::size_t common = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(prerelease[i], other.prerelease[i]); order != 0) return order;
  }
  // All shared identifiers are equal here, so the longer list is higher: beta.1 follows beta.
  return prerelease.size() <=> other.prerelease.size();
}

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
  // Build metadata is cut before the dash is looked for, because it may hold a dash of its own:
  // 1.0.0+a-b must not gain a pre-release "b".
  text = text.substr(0, text.find('+'));
  const auto dash = text.find('-');
  const auto numbers = split(text.substr(0, dash), '.');
  if (numbers.size() != 3) return std::nullopt;
  UpdateVersion version;
  std::uint64_t* slots[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = version_number(numbers[i]);
    if (!value) return std::nullopt;
    *slots[i] = *value;
  }
  if (dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      // A numeric identifier obeys the same rules as the main numbers, so "rc.01" is refused,
      // while "01a" counts as a word and passes. A bare trailing dash yields one empty part and
      // fails here.
      if (!is_identifier(part) || (is_digits(part) && !version_number(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

bool is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = parse_update_version(offered);
  const auto b = parse_update_version(running);
  return a && b && *a > *b;
}

std::string update_feed_url(std::string_view feed_template, std::string_view current_version) {
  std::string url(feed_template);
  replace_all(url, "{{target}}", kUpdateTarget);
  replace_all(url, "{{arch}}", kUpdateArch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

std::vector<HttpHeader> update_check_headers(std::string_view feed_url, std::string_view platform_base_url,
                                             const std::map<std::string, std::string>& page_headers) {
  const auto feed_origin = https_origin(feed_url);
  // A platform address without a usable origin gives an absent value, which never equals the
  // present feed origin, so no headers are sent.
  if (!feed_origin || feed_origin != https_origin(platform_base_url)) return {};
  std::vector<HttpHeader> headers;
  // Looping over the wanted names first gives the result a fixed order and spelling, whatever
  // letter case the page used.
  for (const std::string_view wanted : {std::string_view("Authorization"), std::string_view("X-Velmora-Device")}) {
    for (const auto& [name, value] : page_headers) {
      if (!equals_ignoring_ascii_case(name, wanted)) continue;
      if (wanted == "Authorization" && !value.starts_with("Bearer ")) continue;
      headers.push_back({std::string(wanted), value});
    }
  }
  return headers;
}

Result<std::optional<UpdateOffer>> read_update_offer(const Json& answer, std::string_view current_version) {
  auto feed = read_record<UpdateFeedAnswer>(answer);
  if (!feed || !parse_update_version(feed->version)) return fail(AppError::DataFormat(std::string(kUpdateFeedInvalid)));
  // The feed's version is known to parse by now, so an unreadable current_version also ends as "no
  // offer", not as an error.
  if (!is_newer_version(feed->version, current_version)) return std::optional<UpdateOffer>();
  const auto entry = feed->platforms.find(std::string(kUpdateTarget) + "-" + std::string(kUpdateArch));
  // A release without a package for this platform is, for this machine, no release at all.
  if (entry == feed->platforms.end()) return std::optional<UpdateOffer>();
  return std::optional<UpdateOffer>(UpdateOffer{
      .version = feed->version,
      .current_version = std::string(current_version),
      .notes = feed->notes.value_or(""),
      .date = feed->pub_date,
      .package = entry->second,
      .raw = answer,
  });
}

}  // namespace velmora
