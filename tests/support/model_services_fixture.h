#pragma once

// A signed-in account with real databases, an in-memory keychain, the real HTTP client and the fake model
// services: what the connection tests, discovery, wallets and cost back-fills need, and nothing faked between
// the program and the wire.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"
#include "fakes/model_services/fake_model_services.h"
#include "services/model_service_access.h"
#include "services/service_keys.h"
#include "support/service_settings.h"
#include "support/storage_fixture.h"

namespace velmora::testing {

inline constexpr std::string_view kSignedInUser = "u-1";
// The access token of the session `sign_in` stores; the key of the managed services.
inline constexpr std::string_view kSessionAccessToken = "access-1";

class ModelServicesTest : public StorageTest {
 protected:
  ModelServicesTest() {
    state().http_client = std::shared_ptr<const HttpClient>(HttpClient::create().value());
    sign_in(kSignedInUser);
  }

  ModelServiceAccess access() {
    return ModelServiceAccess{state().paths.data_dir, *state().secrets, state().databases, *state().http_client,
                              state().wallet_query_state};
  }

  // Signs the same user in again on another platform address (the managed services' key only goes there).
  void sign_in_on_platform(const std::string& platform_base_url) {
    PlatformSession session = page_session(kSignedInUser);
    session.api_base_url = platform_base_url;
    ASSERT_TRUE(write_platform_session(data_dir(), SessionFile::Remembered, session, *secrets_));
  }

  // Stores the key of a saved service for the signed-in user, as the key commands would.
  void store_key(std::string_view service_id, std::string_view key = kFakeServiceKey) {
    ASSERT_TRUE(secrets_->set_secret(service_secret_entry(kSignedInUser, service_id).value(), key));
  }

  void save_services(std::vector<ApiServiceProfile> video, std::vector<ApiServiceProfile> text,
                     std::vector<ApiServiceProfile> image) {
    store_settings([&](AppSettings& settings) {
      settings.videoApiServices = std::move(video);
      settings.promptApiServices = std::move(text);
      settings.imageApiServices = std::move(image);
      settings.activeVideoApiServiceId.clear();
      settings.activePromptApiServiceId.clear();
      settings.activeImageApiServiceId.clear();
    });
  }

  // A profile on the fake, with `path` after its address ("" for the bare host, "/v1" and so on).
  ApiServiceProfile on_fake(std::string id, std::string protocol, std::string_view path = "") {
    return service_profile(std::move(id), fake_.url(path), std::move(protocol));
  }

  // Every request the fake received carried `key`, and only in the header `header` with the value `value`.
  static void expect_key_only_in(const std::vector<RecordedRequest>& requests, std::string_view header,
                                 std::string_view value) {
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(request.header(header), std::string(value)) << request.method << " " << request.target;
      for (std::string_view other : {"authorization", "x-api-key", "x-goog-api-key"}) {
        if (other != header) {
          EXPECT_FALSE(request.header(other)) << other << " on " << request.target;
        }
      }
    }
  }

  FakeModelServices fake_;
};

}  // namespace velmora::testing
