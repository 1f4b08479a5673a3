#include "image_library/image_requesters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "fakes/model_services/fake_model_services.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;

// The Seedance task's uploads as the storyboards and reference processing call them: already uploaded, or
// all at once with the first failure in list order deciding.
class SeedanceRequesterTest : public ::testing::Test {
 protected:
  ImageGenerationServices services(ReferenceUploader upload) {
    return ImageGenerationServices{data_dir_, secrets_, databases_, *client_, {}, std::move(upload),
                                   TaskPolling{[](std::chrono::milliseconds) { return true; }}, {}, {}};
  }

  MediaReference reference(std::string name) {
    MediaReference file;
    file.id = file.name = std::move(name);
    file.kind = "image";
    return file;
  }

  FakeModelServices fake_;
  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
  std::filesystem::path data_dir_ = "/nonexistent";
  MemorySecretStore secrets_;
  DatabaseState databases_;
  std::string base_url_ = fake_.url("/v1");
  std::string key_ = std::string(kFakeServiceKey);
  std::string model_ = "seedream-4", prompt_ = "第 1 张分镜", size_ = "16:9", resolution_ = "1k", mode_ = "smart";
};

TEST_F(SeedanceRequesterTest, AlreadyUploadedReferencesAreNotUploadedAgain) {
  std::atomic<int> uploads = 0;
  const auto image_services = services([&](const ReferenceUpload&) -> Result<std::string> {
    ++uploads;
    return std::string("https://unused.test/x.png");
  });
  const std::vector<MediaReference> references = {reference("a.png"), reference("b.png")};
  const std::vector<std::string> urls = {"https://files.test/a.png", "https://files.test/b.png"};
  ImageCall call{image_services, base_url_, key_, model_, prompt_, references, size_, resolution_, mode_};
  call.uploaded_references = &urls;
  call.task_capability = "storyboard";
  const ImageRequester* requester = requester_for("seedance-image");
  ASSERT_NE(requester, nullptr);
  ASSERT_TRUE(requester->check(call));
  ASSERT_TRUE(requester->request(call));
  EXPECT_EQ(uploads, 0);
  ASSERT_EQ(fake_.seedance_image_submits().size(), 1u);
  EXPECT_EQ(fake_.seedance_image_submits()[0]["images"], Json(urls));
  EXPECT_EQ(fake_.requests_to("/v1/image/generations")[0].header("x-velmora-capability"), "storyboard");

  call.task_capability = std::nullopt;  // reference processing names no capability on the task
  ASSERT_TRUE(requester->request(call));
  EXPECT_FALSE(fake_.requests_to("/v1/image/generations")[1].header("x-velmora-capability"));
}

TEST_F(SeedanceRequesterTest, UploadsAllAtOnceReportTheFirstFailureInListOrder) {
  std::mutex mutex;
  std::vector<std::uint32_t> started;
  const auto image_services = services([&](const ReferenceUpload& upload) -> Result<std::string> {
    {
      std::lock_guard guard(mutex);
      started.push_back(upload.index);
    }
    if (upload.index == 1) return std::string("https://files.test/1.png");
    return fail_message("上传失败 " + std::to_string(upload.index));
  });
  const std::vector<MediaReference> references = {reference("a.png"), reference("b.png"), reference("c.png")};
  ImageCall call{image_services, base_url_, key_, model_, prompt_, references, size_, resolution_, mode_};
  call.uploads = ReferenceUploads::AllAtOnce;
  const auto all_at_once = requester_for("seedance-image")->request(call);
  EXPECT_EQ(app_error_text(all_at_once.error()), "上传失败 2");
  EXPECT_EQ(started.size(), 3u);  // every upload ran, the third one too

  started.clear();
  call.uploads = ReferenceUploads::OneAfterAnother;
  const auto in_turn = requester_for("seedance-image")->request(call);
  EXPECT_EQ(app_error_text(in_turn.error()), "上传失败 2");
  EXPECT_EQ(started, (std::vector<std::uint32_t>{1, 2}));  // the first failure stopped the rest
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
