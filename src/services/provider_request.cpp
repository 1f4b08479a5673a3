#include "services/provider_request.h"

#include "services/endpoints.h"

namespace velmora {

HttpRequest provider_json_request(HttpMethod method, std::string url, std::string_view protocol, std::string_view key) {
  HttpRequest request;
  request.method = method;
  request.headers = provider_auth_headers(url, protocol, key);
  request.url = std::move(url);
  request.credentials = Credentials::Carried;
  return request;
}

}  // namespace velmora
