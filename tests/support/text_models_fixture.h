#pragma once

// A signed-in account whose text services live on the fake model services, for the text features: prompt
// optimisation, web search and the detail-page agent.

#include <string>
#include <string_view>

#include "support/model_services_fixture.h"
#include "text/text_access.h"

namespace velmora::testing {

inline constexpr std::string_view kChatServiceId = "chat-1";
inline constexpr std::string_view kSearchServiceId = "search-1";
inline constexpr std::string_view kChatModel = "gpt-4o-mini";
// Each service its own key, so a request log shows which key went where.
inline constexpr std::string_view kChatKey = "sk-chat-key";
inline constexpr std::string_view kSearchKey = "sk-search-key";

class TextModelsTest : public ModelServicesTest {
 protected:
  TextModelAccess text_access() {
    return TextModelAccess{state().paths.data_dir, *state().secrets, state().databases, *state().http_client};
  }

  // The custom channel with one chat service of `protocol` on the fake (its key stored) as the active text
  // service, `kChatModel` as the text model of every feature, and, when asked, a search service on the fake.
  enum class SearchService { None, OnFake };
  void use_chat_service(std::string protocol, SearchService search = SearchService::None) {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.promptApiServices = {on_fake(std::string(kChatServiceId), std::move(protocol), "/v1")};
      if (search == SearchService::OnFake) {
        settings.promptApiServices.push_back(on_fake(std::string(kSearchServiceId), "felo-search"));
      }
      settings.activePromptApiServiceId = kChatServiceId;
      settings.openAiModel = kChatModel;
      settings.imageReverseModel = kChatModel;
    });
    fake_.set_accepted_keys({std::string(kChatKey), std::string(kSearchKey)});
    store_key(kChatServiceId, kChatKey);
    if (search == SearchService::OnFake) store_key(kSearchServiceId, kSearchKey);
  }
};

}  // namespace velmora::testing
