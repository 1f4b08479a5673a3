/*
 * Pins down how an image is extended outward, from plain arithmetic to files on disk. The first
 * tests call the side limit, the scaling, the prompt, the upload order and the name stems on
 * literal values, with no file involved. The fixture further down writes real PNGs into a test
 * folder and points TMPDIR at a subfolder of it, so the private layout file lands where a test can
 * list it. Its tests compare the layout pixel by pixel, see the file vanish with its owner, and
 * check which context images are refused and with what words.
 */
#include "image_library/expansion_layout.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "imaging/image_codec.h"
#include "support/scoped_environment.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Fields not given here keep their defaults. The empty path suits the tests that open no file, and
// the kind "image" is the one the context check accepts.
MediaReference named(std::string id, std::string name, std::string path = {}, std::string kind = "image") {
  MediaReference reference;
  reference.id = std::move(id);
  reference.name = std::move(name);
  reference.path = std::move(path);
  reference.kind = std::move(kind);
  return reference;
}

TEST(ExpansionLayout, TheLongestSideDependsOnTheModelThenTheResolution) {
  struct Case {
    std::string model, resolution;
    std::uint32_t edge;
  };
  // The model comes first: dall-e-2 stays at 1024 even when 4k is asked for, while seedream-4
  // follows the resolution. "2K " shows that case and a trailing space do not matter, and an empty
  // resolution gives 4096.
  for (const Case& c : {Case{"dall-e-2", "4k", 1024}, Case{"dall-e-3", "1k", 1792},
                        Case{"veveduda-image-g2-i2i", "4k", 1024}, Case{"google/gemini-2.5-flash-image-preview", "4k", 1024},
                        Case{"nano-banana", "4k", 1024}, Case{"nano-banana-2", "2K ", 2048},
                        Case{"seedream-4", "1K", 1024}, Case{"seedream-4", "4k", 4096}, Case{"seedream-4", "", 4096}}) {
    EXPECT_EQ(expansion_max_edge(c.model, c.resolution), c.edge) << c.model << " " << c.resolution;
  }
}

TEST(ExpansionLayout, TheFrameIsScaledWithRoundedSides) {
  // 4000 × 3000 with the image of 2000 × 1500 at (1000, 750), for dall-e-3: s = 0.448.
  const ExpansionGeometry big = scale_expansion_frame({4000, 3000, 1000, 750}, 2000, 1500, 1792);
  // Each number is multiplied by 1792 / 4000: height 3000 becomes 1344, the corner (1000, 750)
  // becomes (448, 336), and the image 2000 × 1500 becomes 896 × 672.
  EXPECT_EQ(big, (ExpansionGeometry{1792, 1344, 448, 336, 896, 672}));
  // Nothing to scale: the frame as given.
  EXPECT_EQ(scale_expansion_frame({1000, 800, 0, 0}, 1000, 800, 4096), (ExpansionGeometry{1000, 800, 0, 0, 1000, 800}));
  // A sliver never vanishes: sides stay at least one pixel.
  EXPECT_EQ(scale_expansion_frame({16384, 10, 0, 0}, 1, 1, 1024), (ExpansionGeometry{1024, 1, 0, 0, 1, 1}));
  // Starting at 6 with width 5 the image ends at 11, past the canvas of 10; starting at 5 it ends
  // exactly on the edge, which still counts as inside. The outer parentheses keep the macro from
  // splitting the braces at their commas.
  EXPECT_FALSE((ExpansionGeometry{10, 10, 6, 0, 5, 5}.image_inside()));
  EXPECT_TRUE((ExpansionGeometry{10, 10, 5, 5, 5, 5}.image_inside()));
}

TEST(ExpansionLayout, ThePromptExplainsTheLayoutInItsOwnWords) {
  const ExpansionGeometry geometry{1792, 1344, 448, 336, 896, 672};
  const std::string two = expansion_request_prompt(
      "  对红色区域进行延展，纯红色标注的空白区域填满海滩，红色标注仅作为待扩展区域提示，不要保留红色标记  ", geometry,
      ExpansionInputs::LayoutAndSource);
  // The user's sentence must close the prompt, trimmed, with its talk of red areas reworded to the
  // area outside the original's rectangle, because the layout marks that area in grey.
  const std::string last_line = two.substr(two.rfind('\n') + 1);
  EXPECT_EQ(last_line,
            "对原图矩形外的区域进行延展，原图矩形外的空白占位区域填满海滩，空白占位仅作为待扩展区域提示，不要保留占位底色或区域标记");
  EXPECT_NE(two.find("\n目标画布 1792×1344 像素；原图矩形左上角 (448,336)，大小 896×672。"), std::string::npos);
  EXPECT_TRUE(two.starts_with("这是图像向外延展（outpainting）任务。图1是唯一的目标画布和位置基准"));
  // Seven line breaks make eight lines, so a line added to the prompt or a break left in the
  // user's text shows up here.
  EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 7);

  const std::string one = expansion_request_prompt("延展", geometry, ExpansionInputs::LayoutOnly);
  EXPECT_TRUE(one.starts_with("这是图像向外延展（outpainting）任务。参考图是目标画布；以下坐标指定的矩形就是原始照片。\n"));
  EXPECT_EQ(expansion_inputs("dall-e-2"), ExpansionInputs::LayoutOnly);
  EXPECT_EQ(expansion_inputs("dall-e-3"), ExpansionInputs::LayoutAndSource);

  const MediaReference source = named("s", "s.png");
  const MediaReference layout = named("l", "l.png");
  EXPECT_EQ(expansion_upload_references(source, layout, "dall-e-2"), (std::vector<MediaReference>{layout}));
  EXPECT_EQ(expansion_upload_references(source, layout, "gpt-image-1"), (std::vector<MediaReference>{layout, source}));
}

TEST(ExpansionLayout, StemsOfReferenceNames) {
  struct Case {
    std::string name, stem;
  };
  // Only the last extension goes, and folders in front are dropped. The leading dot of ".png"
  // starts a name rather than an extension, so it stays whole.
  for (const Case& c : {Case{"海边.final.png", "海边.final"}, Case{".png", ".png"}, Case{"", "参考图片"},
                        Case{"dir/photo.jpg", "photo"}, Case{"..", "参考图片"}, Case{"bad\xff.png", "参考图片"}}) {
    EXPECT_EQ(reference_stem(named("r", c.name)), c.stem) << c.name;
  }
}

class ExpansionFiles : public ::testing::Test {
 protected:
  // Writes into the outer folder, not the temporary one, so that source images do not turn up in
  // temporary_files().
  MediaReference reference_to(const Image& image, std::string name) {
    const fs::path path = folder_.path() / name;
    testing::write_text_file(path, *encode_png(image));
    MediaReference reference = named("src", name, path.string());
    reference.alias = "原图";
    reference.role = "reference";
    return reference;
  }

  std::vector<fs::path> temporary_files() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temporary_)) found.push_back(entry.path());
    return found;
  }

  // The order of these three members matters: each initialiser uses the one before it, and TMPDIR
  // must name a folder that already exists. Destruction runs the other way, so the folder goes
  // last.
  testing::TempFolder folder_{"velmora-expansion-test"};
  fs::path temporary_ = [this] {
    fs::create_directories(folder_.path() / "tmp");
    return folder_.path() / "tmp";
  }();
  testing::ScopedEnvironment tmpdir_{"TMPDIR", temporary_.string()};
};

TEST_F(ExpansionFiles, TheLayoutIsGreyWithTheImageInPlaceAndPrivateUntilDropped) {
  // A red and a clear pixel at (1, 1) on a 4 × 3 canvas.
  Image source = filled_image(2, 1, 0xFF0000FF, ColourType::Rgba);
  // Four bytes per pixel put the second pixel's alpha at 1 × 4 + 3 = 7.
  source.rgba[7] = 0;
  const MediaReference reference = reference_to(source, "小猫.png");
  {
    auto prepared = prepare_expansion_reference(reference, {4, 3, 1, 1}, "seedream-4", "2k", "延展草地");
    ASSERT_TRUE(prepared) << app_error_text(prepared.error());
    const std::string path = prepared->file.path().string();
    EXPECT_EQ(prepared->layout.path, path);
    EXPECT_EQ(fs::path(path).parent_path(), temporary_);
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("velmora-expansion-"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string png = read_file(path).value();
    EXPECT_EQ(prepared->layout.size, png.size());
    EXPECT_EQ(prepared->layout.id, "src-expansion");
    EXPECT_EQ(prepared->layout.name, "小猫-扩图标注.png");
    EXPECT_EQ(prepared->layout.alias, "原图");
    EXPECT_EQ(prepared->layout.role, "reference");
    const Image layout = *decode_image(png, {}, Orientation::Ignore);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {240, 240, 240, 255});
    // Pixel (1, 1) on a canvas 4 wide is number 1 × 4 + 1 = 5, hence byte 20.
    std::copy_n(std::begin({255, 0, 0, 255}), 4, expected.begin() + 5 * 4);
    EXPECT_EQ(layout.rgba, expected);  // the clear pixel leaves the grey
    EXPECT_EQ(prepared->geometry, (ExpansionGeometry{4, 3, 1, 1, 2, 1}));
  }
  // The inner block has ended and taken `prepared` with it, so the file must be gone by now.
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(ExpansionFiles, PrivateFilesAreNeverOpenedOverAnExistingName) {
  testing::write_text_file(temporary_ / "taken.png", "someone else's");
  // The link points at a name that does not exist. Opening it in the ordinary way would create the
  // target, which the last check rules out.
  fs::create_symlink(folder_.path() / "target", temporary_ / "link.png");
  EXPECT_FALSE(PrivateTemporaryFile::create("taken.png", "x"));
  EXPECT_FALSE(PrivateTemporaryFile::create("link.png", "x"));
  EXPECT_EQ(read_file(temporary_ / "taken.png").value(), "someone else's");
  EXPECT_FALSE(fs::exists(folder_.path() / "target"));
}

TEST_F(ExpansionFiles, ContextImagesAreCheckedInOrder) {
  const MediaReference layout = reference_to(filled_image(10, 10, 0, ColourType::Rgb), "layout.png");
  const MediaReference narrow = reference_to(filled_image(9, 10, 0, ColourType::Rgb), "mask.png");
  MediaReference video = layout;
  video.kind = "video";
  const MediaReference broken = named("b", "b.png", (folder_.path() / "missing.png").string());
  struct Case {
    std::string model;
    std::vector<MediaReference> references;
    std::string refusal;  // empty: accepted
  };
  // The first two images must share a size, but the last case passes with a narrower third one.
  // The model is refused even with three matching images, also behind an "openai/" prefix.
  const Case cases[] = {
      {"dall-e-3", {layout, layout, layout}, "该模型不支持多参考图上下文扩图。"},
      {"openai/dall-e-2", {layout, layout, layout}, "该模型不支持多参考图上下文扩图。"},
      {"gpt-image-1", {layout, narrow, layout}, "扩图上下文和生成蒙版尺寸不一致。"},
      {"gpt-image-1", {layout, layout, video}, "扩图参考必须是图片。"},
      {"gpt-image-1", {layout, layout, narrow}, ""},
  };
  for (const Case& c : cases) {
    const Status checked = validate_expansion_context(c.model, c.references);
    EXPECT_EQ(checked ? std::string() : app_error_text(checked.error()), c.refusal) << c.model;
  }
  EXPECT_FALSE(validate_expansion_context("gpt-image-1", std::vector<MediaReference>{layout, broken, layout}));
}

}  // namespace
}  // namespace velmora
