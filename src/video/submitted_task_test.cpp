/*
 * Checks how a freshly submitted video task is put together from the user's draft, the provider's
 * JSON answer and the service it was sent to. Two helpers build a small draft with one image
 * reference and submit it with fixed remote, model and service values, so each test varies just
 * the part it checks: the title, the status with its progress and points, or the fields carried
 * over unchanged.
 */
#include "video/submitted_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace velmora {
namespace {

GenerationDraft draft_with(std::string title, std::string prompt) {
  GenerationDraft draft;
  draft.title = std::move(title);
  draft.prompt = std::move(prompt);
  draft.parameters.mode = "multi";
  draft.references.emplace_back();
  draft.references.back().id = "r";
  draft.references.back().kind = "image";
  return draft;
}

// The parsed answer is dereferenced without a check, so `answer` has to be valid JSON; "{}" plays
// a provider that reported nothing.
VideoTask submitted(const GenerationDraft& draft, std::string_view answer, std::string protocol = "seedance-video") {
  return submitted_video_task(draft, *parse_json(answer), "remote-1", "model-1", "svc", "https://h", protocol);
}

TEST(SubmittedVideoTask, TitleFromTheDraftElseTheFirstEighteenCharactersOfThePrompt) {
  // A title is trimmed first, and one made of a space and U+3000 counts as empty. The prompt then
  // supplies the title untrimmed and cut by characters, not bytes: the 23-character prompt keeps
  // its first 18.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"  海边日落 ", "p", "海边日落"},
      {" \u3000", "一二三四五六七八九十一二三四五六七八九十一二三", "一二三四五六七八九十一二三四五六七八"},
      {"", "  短 ", "  短 "},
      {"", "", "未命名创作"},
  };
  for (const auto& [title, prompt, expected] : cases) EXPECT_EQ(submitted(draft_with(title, prompt), "{}").title, expected);
}

TEST(SubmittedVideoTask, StatusProgressAndPointsFromTheAnswer) {
  struct Case {
    std::string answer;
    std::string protocol;
    std::string status;
    std::uint8_t progress;
    std::optional<double> points;
  };
  // Points count when the amount is a JSON number: "12" as text leaves the cost unset, while
  // progress "40" as text is read as 40. The last Veo row carries `status` but no `done`, so it
  // stays queued.
  const std::vector<Case> cases = {
      {R"({"status":"pending","velmora_points":{"amount":12}})", "seedance-video", "queued", 0, 12.0},
      {R"({"velmora_points":{"amount":"12"}})", "seedance-video", "queued", 0, std::nullopt},
      {R"({"status":"weird","progress":"40","velmora_points":{"amount":2.5}})", "vizuvo-video", "in_progress", 40, 2.5},
      {R"({"done":true,"error":{"code":1}})", "gemini-veo", "completed", 0, std::nullopt},
      {R"({"name":"operations/1","status":"done"})", "gemini-veo", "queued", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTask task = submitted(draft_with("t", "p"), c.answer, c.protocol);
    EXPECT_EQ(task.status, c.status) << c.answer;
    EXPECT_EQ(task.progress, c.progress) << c.answer;
    EXPECT_EQ(task.costAmount, c.points) << c.answer;
    EXPECT_EQ(task.costCurrency, c.points ? std::optional<std::string>("POINTS") : std::nullopt) << c.answer;
    EXPECT_EQ(task.costSource, c.points ? std::optional<std::string>("provider_actual") : std::nullopt) << c.answer;
  }
}

TEST(SubmittedVideoTask, CarriesTheDraftAndTheServiceAndANewIdentity) {
  const GenerationDraft draft = draft_with("t", "@猫 跳舞");
  const VideoTask first = submitted(draft, "{}");
  const VideoTask second = submitted(draft, "{}");
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.id.size(), 36u);
  EXPECT_EQ(first.createdAt, first.updatedAt);
  EXPECT_TRUE(first.createdAt.ends_with("+00:00"));
  EXPECT_EQ(first.prompt, "@猫 跳舞");
  EXPECT_EQ(first.mode, "multi");
  EXPECT_EQ(first.remoteId, "remote-1");
  EXPECT_EQ(first.model, "model-1");
  EXPECT_EQ(first.apiServiceId, "svc");
  EXPECT_EQ(first.apiBaseUrl, "https://h");
  EXPECT_EQ(first.apiProtocol, "seedance-video");
  EXPECT_EQ(first.parameters, draft.parameters);
  EXPECT_EQ(first.references, draft.references);
  // Five fields share one expectation, so a failure here does not tell which of them was set.
  EXPECT_FALSE(first.outputPath || first.outputUrl || first.error || first.costQuota || first.favorite);
  EXPECT_TRUE(first.tags.empty());
}

}  // namespace
}  // namespace velmora
