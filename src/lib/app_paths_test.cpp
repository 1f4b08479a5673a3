/*
 * Checks how the data and cache folders are chosen, using made-up environments in place of the
 * real one. Each test builds a lookup from a map and passes it to the folder functions, so the
 * process's own variables play no part.
 */
#include "lib/app_paths.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

EnvironmentLookup environment(std::map<std::string, std::string, std::less<>> values) {
  // The map moves into the closure, so the lookup stays valid after this call returns. Its
  // transparent comparison lets `find` take a string_view directly.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AppPaths, DataAndCacheFoldersFollowTheXdgRules) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    const char* data;
    // nullptr means the call must fail. With just XDG_DATA_HOME set, the data folder needs no
    // home, but the cache folder does.
    const char* cache;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/ai.velmora.desktop", "/home/u/.cache/ai.velmora.desktop"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}},
       "/data/ai.velmora.desktop", "/cache/ai.velmora.desktop"},
      // A relative XDG folder is ignored, as the XDG rules ask.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", ""}},
       "/home/u/.local/share/ai.velmora.desktop", "/home/u/.cache/ai.velmora.desktop"},
      {{{"XDG_DATA_HOME", "/data"}}, "/data/ai.velmora.desktop", nullptr},
  };
  for (const auto& c : cases) {
    auto data = application_data_dir(environment(c.env));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->string(), c.data);
    auto cache = application_cache_dir(environment(c.env));
    if (c.cache) {
      ASSERT_TRUE(cache);
      EXPECT_EQ(cache->string(), c.cache);
    } else {
      EXPECT_FALSE(cache);
    }
  }
}

TEST(AppPaths, WithoutAHomeFolderThePathIsUnknown) {
  // Home is unset, empty, then relative; no XDG folder is set that could make up for it.
  for (auto env : {environment({}), environment({{"HOME", ""}}), environment({{"HOME", "relative"}})}) {
    auto data = application_data_dir(env);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().message(), "unknown path: the user's home folder cannot be found");
  }
}

}  // namespace
}  // namespace velmora
