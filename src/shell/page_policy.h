#pragma once

// What the page may load and where it may go. The page is the program's only client and anything running in it
// can call every command, so the main frame shows only our own scheme and the page may load only our own files.

#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kPageScheme = "velmora";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "velmora://app";
inline constexpr std::string_view kPageUrl = "velmora://app/";
// The query that tells the page it was loaded again after its process ended unexpectedly.
inline constexpr std::string_view kPageRecoveredMark = "recovered";

// Whether the address belongs to our embedded page (scheme and host exact, any path).
bool is_own_page_uri(std::string_view uri);

// Where the page goes again after its process ended unexpectedly: the address it showed (whose fragment names the
// page the user was on), marked so the page can tell the user what happened. Anything but our own page starts over.
std::string address_after_crash(std::string_view shown);

// Whether the address is an http or https URL with a host: the only kind ever handed to the browser.
bool is_web_url(std::string_view uri);

// "scheme://host[:port]" of an absolute URL, empty when it has none.
std::string origin_of(std::string_view url);

enum class UserGesture { No, Yes };

enum class NavigationVerdict {
  Allow,          // our own page
  OpenInBrowser,  // a web link the user followed: the system browser shows it, the view stays
  Refuse,
};

// For a navigation of the main frame, and for a request to open a new window (which the view never does).
NavigationVerdict judge_navigation(std::string_view uri, UserGesture gesture);

struct PageSources {
  std::string media_origin;       // the loopback media server, e.g. "http://127.0.0.1:41234"; may be empty
  std::string platform_base_url;  // the platform service the page talks to for the account and templates
};

// The Content-Security-Policy sent with every file of the page: only our own scripts and styles, media also
// from the loopback media server, images also from the platform service, network connections only to our
// origin, the platform service and the media server.
std::string content_security_policy(const PageSources& sources);

}  // namespace velmora
