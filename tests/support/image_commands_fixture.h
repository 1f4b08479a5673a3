/*
 * Lets a test go from reference files to a generated image in a few calls. SetUp saves the service
 * and its key under one id; the test then builds references, passes them to generate, and checks
 * the answer through resolved or the written files through files_in.
 */
#pragma once

// The image commands through the command surface against the fake model services: one image service saved on
// the fake with its key, an output folder, reference files on disk and a pause between polls that only counts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/model_services_fixture.h"
#include "support/storage_fixture.h"

namespace velmora::testing {

class ImageCommandsTest : public ModelServicesTest {
 protected:
  void SetUp() override {
    use_image_service("seedance-image");
    store_key("img-1");
    // Returns at once, so no real time passes, and pauses_ holds how many pauses were asked for.
    state().poll_pause = [this](std::chrono::milliseconds) {
      ++pauses_;
      return true;
    };
  }

  // Replaces the whole service list, so a later call switches the protocol; the id stays "img-1",
  // which the key stored in SetUp belongs to.
  void use_image_service(std::string protocol) {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.imageApiServices = {on_fake("img-1", std::move(protocol), "/v1/")};
      settings.activeImageApiServiceId = "img-1";
      settings.outputDirectory = out().string();
    });
  }

  std::filesystem::path out() const { return folder_.path() / "out"; }

  // Writes the file before describing it, so size is the byte count given: "abc" yields 3. Without
  // an alias the key is still present, as null.
  Json reference(const std::string& name, const std::string& kind, const std::string& bytes,
                 std::optional<std::string> alias = std::nullopt) {
    const std::filesystem::path path = folder_.path() / "refs" / name;
    write_text_file(path, bytes);
    return Json{{"id", "ref-" + name}, {"name", name},   {"path", path.string()}, {"kind", kind},
                {"size", bytes.size()}, {"alias", alias ? Json(*alias) : Json(nullptr)}};
  }

  CommandAnswer generate(Json references, std::string prompt = "一只在雪地里奔跑的红狐狸",
                         std::string model = "seedream-4", std::string resolution = "1k",
                         std::string source = "canvas") {
    const Json args{{"references", std::move(references)}, {"prompt", prompt},     {"size", size_},
                    {"resolution", resolution},            {"model", model},       {"archivePrompt", "红狐狸"},
                    {"archiveSource", source}};
    return caller_.call("generate_canvas_image", write_json(args));
  }

  // A failed answer is recorded without ending the test, and a default Json comes back instead of
  // the parsed error.
  Json resolved(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return answer.resolved() ? *parse_json(answer.json) : Json();
  }

  // A missing folder gives an empty list. Directory order is unspecified, so sort before comparing
  // several names.
  std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    }
    return files;
  }

  int pauses_ = 0;
  std::string size_ = "16:9";  // the size every `generate` asks for
};

}  // namespace velmora::testing
