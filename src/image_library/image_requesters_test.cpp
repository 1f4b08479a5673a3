/*
 * Drives the `seedance-image` requester against a fake model service and reads back what reached
 * it. The first test hands over finished links and expects the task to carry them with no upload
 * made; the second lets uploads fail in both upload orders and compares which error is reported
 * and which files were sent. The fake's request log grows through a test, so a later step reads
 * past the entries of the earlier one.
 */
#include "image_library/image_requesters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/fs.h"
#include "fakes/model_services/fake_model_services.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;

constexpr std::string_view kUploadPath = "/v1/files/upload";

// The Seedance task's uploads as the storyboards and reference processing call them: already uploaded, or
// all at once with the first failure in list order deciding. The uploads go to the fake's file endpoint.
class SeedanceRequesterTest : public ::testing::Test {
 protected:
  ImageGenerationServices services() {
    // The wait between polls is replaced by a function that returns at once, so polling a task
    // costs the test no time.
    return ImageGenerationServices{data_dir_, secrets_, databases_, *client_, {},
                                   TaskPolling{[](std::chrono::milliseconds) { return true; }}};
  }

  // Writes a real 4x4 PNG into the temporary folder and describes it. The name also becomes the
  // id, and it is moved there last because the path and the record need it first.
  MediaReference reference(std::string name) {
    const auto path = folder_.path() / name;
    EXPECT_TRUE(write_file_atomically(path, encode_png(testing::pattern_image(4, 4)).value()));
    MediaReference file = testing::media_reference(name, path.string(), "image");
    file.id = std::move(name);
    return file;
  }

  // Reads the file names out of the multipart bodies, in the order the fake logged the requests.
  // An upload of one of the three known files adds one name, so positions here match positions in
  // the upload log.
  std::vector<std::string> uploaded_names() {
    std::vector<std::string> names;
    for (const auto& request : fake_.requests_to(kUploadPath)) {
      for (const char* name : {"a.png", "b.png", "c.png"}) {
        if (request.body.find(std::string("filename=\"") + name + "\"") != std::string::npos) names.push_back(name);
      }
    }
    return names;
  }

  FakeModelServices fake_;
  testing::TempFolder folder_;
  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
  std::filesystem::path data_dir_ = "/nonexistent";
  MemorySecretStore secrets_;
  DatabaseState databases_;
  // Built from `fake_`, which therefore has to stay declared above it.
  std::string base_url_ = fake_.url("/v1");
  std::string key_ = std::string(kFakeServiceKey);
  std::string model_ = "seedream-4", prompt_ = "第 1 张分镜", size_ = "16:9", resolution_ = "1k", mode_ = "original";
};

TEST_F(SeedanceRequesterTest, AlreadyUploadedReferencesAreNotUploadedAgain) {
  // `ImageCall` holds references, so the services and the list stay in named locals that outlive
  // the call.
  const auto image_services = services();
  const std::vector<MediaReference> references = {reference("a.png"), reference("b.png")};
  const std::vector<std::string> urls = {"https://files.test/a.png", "https://files.test/b.png"};
  ImageCall call{image_services, base_url_, key_, model_, prompt_, references, size_, resolution_, mode_};
  call.uploaded_references = &urls;
  call.task_capability = "storyboard";
  const ImageRequester* requester = requester_for("seedance-image");
  ASSERT_NE(requester, nullptr);
  // The check counts `references`, not the links, so the list is filled even though the links are
  // what gets sent.
  ASSERT_TRUE(requester->check(call));
  ASSERT_TRUE(requester->request(call));
  EXPECT_TRUE(fake_.requests_to(kUploadPath).empty());
  ASSERT_EQ(fake_.seedance_image_submits().size(), 1u);
  EXPECT_EQ(fake_.seedance_image_submits()[0]["images"], Json(urls));
  EXPECT_EQ(fake_.requests_to("/v1/image/generations")[0].header("x-velmora-capability"), "storyboard");

  call.task_capability = std::nullopt;  // reference processing names no capability on the task
  ASSERT_TRUE(requester->request(call));
  EXPECT_FALSE(fake_.requests_to("/v1/image/generations")[1].header("x-velmora-capability"));
}

TEST_F(SeedanceRequesterTest, UploadsAllAtOnceReportTheFirstFailureInListOrder) {
  // With two refusals, an error naming b.png shows that list order decides, not which failure came
  // back first.
  fake_.refuse_uploads_named({"b.png", "c.png"});
  const auto image_services = services();
  const std::vector<MediaReference> references = {reference("a.png"), reference("b.png"), reference("c.png")};
  ImageCall call{image_services, base_url_, key_, model_, prompt_, references, size_, resolution_, mode_};
  call.uploads = ReferenceUploads::AllAtOnce;
  const auto all_at_once = requester_for("seedance-image")->request(call);
  ASSERT_FALSE(all_at_once);
  EXPECT_NE(app_error_text(all_at_once.error()).find("refused upload b.png"), std::string::npos);
  std::vector<std::string> names = uploaded_names();
  // Simultaneous uploads may arrive in any order, so the names are sorted before they are
  // compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png"}));  // every upload ran, the third one too

  // The log already holds three uploads here; the second request adds a.png and b.png, and the
  // comparison starts at index 3.
  const std::size_t before = fake_.requests_to(kUploadPath).size();
  call.uploads = ReferenceUploads::OneAfterAnother;
  const auto in_turn = requester_for("seedance-image")->request(call);
  ASSERT_FALSE(in_turn);
  EXPECT_NE(app_error_text(in_turn.error()).find("refused upload b.png"), std::string::npos);
  names = uploaded_names();
  EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()),
            (std::vector<std::string>{"a.png", "b.png"}));  // the first failure stopped the rest
  // A failed upload returns before the task is submitted, in both orders.
  EXPECT_TRUE(fake_.requests_to("/v1/image/generations").empty());
}

}  // namespace
}  // namespace velmora
