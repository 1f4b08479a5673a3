/*
 * Prepares an image for outpainting: the user's frame is scaled to the model's edge limit, the
 * original is drawn on a grey canvas, and that layout goes to a temporary file along with a prompt
 * stating the coordinates. prepare_expansion_reference drives these steps, and pixels and prompt
 * take their numbers from one ExpansionGeometry, so they agree. The temporary file is deleted with
 * its owner, so the PreparedExpansion must outlive every use of the layout's path. The context
 * validation is a separate check that shares only the reading and decoding of files.
 */
#include "image_library/expansion_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "image_library/fill_text.h"
#include "imaging/composite.h"
#include "imaging/full_decode_limit.h"
#include "imaging/image_codec.h"
#include "imaging/resample.h"
#include "services/protocols.h"

namespace velmora {
namespace {

constexpr std::uint32_t kMaxCanvasSide = 16384;
// Opaque light grey. The prompt describes the placeholder area by this colour, so the two have to
// change together.
constexpr std::uint32_t kLayoutGrey = 0xF0F0F0FF;

constexpr std::string_view kContainmentRefusal = "扩图标注范围没有完整包含原图，请重新调整裁切框。";

// The value is 64 bits wide so that a position plus a size can be passed in without wrapping
// first.
std::uint32_t scaled(double scale, std::uint64_t value) {
  return static_cast<std::uint32_t>(std::round(scale * static_cast<double>(value)));  // halves away from zero
}

// Reads errno at the moment of the call, so nothing that could change it may run between the
// failing call and this one.
AppError errno_file_error() { return file_error(std::error_code(errno, std::generic_category())); }

}  // namespace

// Rules for a model come before the resolution word: "dall-e-3" gives 1792 even when "4k" is asked
// for. An unknown or empty word ends at 4096.
std::uint32_t expansion_max_edge(std::string_view model, std::string_view resolution) {
  const std::string id = image_model_id(model);
  if (id == "dall-e-2") return 1024;
  if (id == "dall-e-3") return 1792;
  if (id.starts_with("veveduda-image-g2-")) return 1024;
  if (id.find("gemini-2.5-flash-image") != std::string::npos) return 1024;
  if (id == "nano-banana") return 1024;
  const std::string word = to_ascii_lowercase(trim(resolution));
  if (word == "1k") return 1024;
  if (word == "2k") return 2048;
  return 4096;
}

// The sums are made in 64 bits: in 32 bits, x = 4294967295 plus a width of 2 would wrap to 1 and
// pass. An image that touches the canvas edge counts as inside.
bool ExpansionGeometry::image_inside() const {
  return static_cast<std::uint64_t>(x) + image_width <= canvas_width &&
         static_cast<std::uint64_t>(y) + image_height <= canvas_height;
}

// Scales down, never up. A 3000×2000 canvas with a 2000×1500 image at (500,250) and an edge limit
// of 1024 gives a 1024×683 canvas and a 682×512 image at (171,85).
ExpansionGeometry scale_expansion_frame(const ImageExpansionOptions& frame, std::uint32_t image_width,
                                        std::uint32_t image_height, std::uint32_t max_edge) {
  const std::uint32_t longest = std::max({frame.canvasWidth, frame.canvasHeight, image_width, image_height});
  // The division runs only when `longest` exceeds max_edge, so it is never by zero.
  const double scale = max_edge < longest ? static_cast<double>(max_edge) / longest : 1.0;
  ExpansionGeometry geometry;
  geometry.canvas_width = std::max(scaled(scale, frame.canvasWidth), 1u);
  geometry.canvas_height = std::max(scaled(scale, frame.canvasHeight), 1u);
  geometry.x = scaled(scale, frame.imageX);
  geometry.y = scaled(scale, frame.imageY);
  if (scale < 1.0) {
    // The far edges are scaled and the size is their difference, so that rounding cannot push the
    // image over the canvas. In the example the right edge 2500 becomes 853; scaling the width
    // itself would give 683 and end at 854.
    const std::uint32_t right = scaled(scale, static_cast<std::uint64_t>(frame.imageX) + image_width);
    const std::uint32_t bottom = scaled(scale, static_cast<std::uint64_t>(frame.imageY) + image_height);
    geometry.image_width = std::max(right > geometry.x ? right - geometry.x : 0u, 1u);
    geometry.image_height = std::max(bottom > geometry.y ? bottom - geometry.y : 0u, 1u);
  } else {
    geometry.image_width = image_width;
    geometry.image_height = image_height;
  }
  return geometry;
}

ExpansionInputs expansion_inputs(std::string_view model) {
  return image_model_id(model) == "dall-e-2" ? ExpansionInputs::LayoutOnly : ExpansionInputs::LayoutAndSource;
}

// Set phrases about a red marking are reworded, because the layout marks the area with grey. They
// are matched literally; other wording stays, and the prompt's closing lines let the coordinates
// overrule it.
std::string expansion_request_prompt(std::string_view prompt, const ExpansionGeometry& geometry,
                                     ExpansionInputs inputs) {
  std::string rewritten = replace_all(prompt, "纯红色标注的空白区域", "原图矩形外的空白占位区域");
  rewritten = replace_all(rewritten, "对红色区域进行", "对原图矩形外的区域进行");
  rewritten = replace_all(rewritten, "红色标注仅作为待扩展区域提示", "空白占位仅作为待扩展区域提示");
  rewritten = replace_all(rewritten, "不要保留红色标记", "不要保留占位底色或区域标记");
  const std::string_view introduction =
      inputs == ExpansionInputs::LayoutAndSource
          ? "图1是唯一的目标画布和位置基准，图2是不带标记的原始照片，只用于辨认原图主体和细节。不要把图2缩放铺满目标画布，"
            "也不要将两张图拼贴。"
          : "参考图是目标画布；以下坐标指定的矩形就是原始照片。";
  // The placeholders are filled by position: introduction, canvas size, rectangle corner,
  // rectangle size, then the user's own text. Moving one means moving its argument too.
  constexpr std::string_view kLines =
      "这是图像向外延展（outpainting）任务。{}\n"
      "目标画布 {}×{} 像素；原图矩形左上角 ({},{})，大小 {}×{}。这些坐标基于图1，输出分辨率改变时必须等比映射整个画布。\n"
      "只有上述原图矩形之外是待生成区域；这些区域的浅灰底色只是空白占位，必须完全替换为自然延展的场景，不要将底色当成墙面、"
      "遮挡物、色罩或背景。区域以坐标为准，不按颜色识别，原图内任何颜色的物体都不是标记。\n"
      "先辨认所有穿过原图边缘的主体，再沿同一主体延展：人物在上边缘被截断时，向上自然补全同一人物的脸、头部和头发；物体、"
      "建筑线条及纹理同样必须连续，不能用天花板或背景替代被截断的主体，也不能重复生成另一个主体。\n"
      "原图矩形内的像素是权威参考：不得重新绘制、重排、缩放、平移或改变其中的人物脸部、身体、衣物、物体和背景细节。锁定原图"
      "矩形内人物和物体的位置、大小、姿态、透视及光线，仅补全矩形外区域；如果无法判断边界，优先保持原图像素，不能为了补全而"
      "重生成整张图片。保证穿过边界的主体轮廓、空间结构连续。\n"
      "返回与图1完全相同构图和宽高比的完整扩展图片，不要只返回新增部分，不要裁切边缘，不要保留占位底色、半透明色罩、区域边框、"
      "文字或拼接。\n"
      "补充要求（如提到颜色标记，以以上坐标和空白占位说明为准）：\n"
      "{}";
  return fill_text(kLines, {introduction, std::to_string(geometry.canvas_width),
                            std::to_string(geometry.canvas_height), std::to_string(geometry.x),
                            std::to_string(geometry.y), std::to_string(geometry.image_width),
                            std::to_string(geometry.image_height), trim(rewritten)});
}

std::vector<MediaReference> expansion_upload_references(const MediaReference& source, const MediaReference& layout,
                                                        std::string_view model) {
  if (expansion_inputs(model) == ExpansionInputs::LayoutOnly) return {layout};
  // The order matters: the prompt calls the layout 图1 and the untouched source 图2.
  return {layout, source};
}

// "a/photo.final.png" gives "photo.final". A name that leaves no usable stem, or one that is not
// valid UTF-8, gives the fixed fallback.
std::string reference_stem(const MediaReference& reference) {
  const std::filesystem::path name = std::filesystem::path(reference.name).filename();
  const std::string file = name.string();
  const std::string stem = name.stem().string();
  if (file.empty() || file == "." || file == ".." || stem.empty() || !is_valid_utf8(stem)) return "参考图片";
  return stem;
}

Result<PrivateTemporaryFile> PrivateTemporaryFile::create(std::string_view name, std::string_view bytes) {
  std::error_code folder_error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(folder_error);
  if (folder_error) return fail(file_error(folder_error));
  std::filesystem::path path = folder / std::string(name);
  // O_EXCL with O_NOFOLLOW: a name someone placed in the shared folder before us, file or link, is never written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_file_error());
  // Takes ownership as soon as the file exists, so each failing return below also deletes it.
  PrivateTemporaryFile file(std::move(path));
  // A write may take only part of the bytes, so the loop goes on with the rest; an interrupted
  // write is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Captured before the close, which may overwrite errno.
      const AppError error = errno_file_error();
      ::close(fd);
      return fail(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Closing can still report a failed write, so the file is handed out only after it succeeds.
  if (::close(fd) != 0) return fail(errno_file_error());
  return file;
}

PrivateTemporaryFile::PrivateTemporaryFile(PrivateTemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has no guaranteed value; clearing it makes sure that only one object deletes
  // the file.
  other.path_.clear();
}

PrivateTemporaryFile& PrivateTemporaryFile::operator=(PrivateTemporaryFile&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own file.
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

PrivateTemporaryFile::~PrivateTemporaryFile() { remove(); }

void PrivateTemporaryFile::remove() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

Result<std::string> read_reference_file(const MediaReference& reference) {
  const std::filesystem::path path = VL_TRY(path_from_outside(reference.path));
  return read_file(path);
}

Result<PreparedExpansion> prepare_expansion_reference(const MediaReference& source,
                                                      const ImageExpansionOptions& frame, std::string_view model,
                                                      std::string_view resolution, std::string_view prompt) {
  // Only the frame's sides can be judged before the file is read; the position needs the image's
  // size, which is known after decoding.
  const auto side_allowed = [](std::uint32_t side) { return side >= 1 && side <= kMaxCanvasSide; };
  if (!side_allowed(frame.canvasWidth) || !side_allowed(frame.canvasHeight)) {
    return fail_message("扩图画布尺寸超出安全范围。");
  }
  const std::string bytes = VL_TRY(read_reference_file(source));
  const std::uint32_t max_edge = expansion_max_edge(model, resolution);
  // Set from inside the callback, whose return value can carry only an image.
  bool outside = false;
  ExpansionGeometry geometry;
  // Only the scaled image outlives the decode slot.
  auto placed = with_full_decode(bytes, [&](Image&& image) {
    image.colour = ColourType::Rgba;
    // Checked before scaling because rounding can hide an overhang: with a 3000 wide canvas scaled
    // to 1024, a right edge of 3001 also becomes 1024.
    const ExpansionGeometry unscaled{frame.canvasWidth, frame.canvasHeight, frame.imageX, frame.imageY, image.width,
                                     image.height};
    if (!unscaled.image_inside()) {
      outside = true;
      return Image{};
    }
    geometry = scale_expansion_frame(frame, image.width, image.height, max_edge);
    if (geometry.image_width == image.width && geometry.image_height == image.height) return std::move(image);
    return lanczos3(image, {geometry.image_width, geometry.image_height});
  });
  if (!placed) return fail_message(fill_text("无法读取原图用于扩图：{}", {placed.error().message}));
  // The scaled frame is checked again because a side is kept at one pixel or more. A one pixel
  // wide image at x = 2999 of 3000 scales to x = 1024 with width 1, outside a canvas of 1024.
  if (outside || !geometry.image_inside()) return fail_message(std::string(kContainmentRefusal));

  const std::string expansion_prompt = expansion_request_prompt(prompt, geometry, expansion_inputs(model));
  Image layout = filled_image(geometry.canvas_width, geometry.canvas_height, kLayoutGrey, ColourType::Rgba);
  draw_over(layout, *placed, geometry.x, geometry.y);
  auto png = encode_png(layout);
  if (!png) return fail_message(fill_text("无法生成扩图标注图：{}", {png.error().message}));

  // The file is created only if its name is still free, so a fresh UUID keeps calls from
  // colliding.
  PrivateTemporaryFile file =
      VL_TRY(PrivateTemporaryFile::create("velmora-expansion-" + uuid_v4() + ".png", *png));
  MediaReference reference;
  reference.id = source.id + "-expansion";
  reference.name = reference_stem(source) + "-扩图标注.png";
  reference.path = lossy_utf8(file.path().string());
  reference.kind = "image";
  reference.size = png->size();
  // Alias and role come from the source, so the layout can stand in its place.
  reference.alias = source.alias;
  reference.role = source.role;
  // Moving the owner leaves the file where it is, so the path stored in the reference stays valid.
  return PreparedExpansion{std::move(reference), std::move(file), expansion_prompt, geometry, std::move(*placed)};
}

Status validate_expansion_context(std::string_view model, std::span<const MediaReference> references) {
  const std::string id = image_model_id(model);
  if (id == "dall-e-2" || id == "dall-e-3") return fail_message("该模型不支持多参考图上下文扩图。");
  std::vector<PixelSize> sizes;
  for (const MediaReference& reference : references) {
    if (reference.kind != "image") return fail_message("扩图参考必须是图片。");
    const std::string bytes = VL_TRY(read_reference_file(reference));
    // Each file is decoded in full but only its size is kept, so an unreadable image is refused
    // here.
    auto size = with_full_decode(bytes, [](Image&& image) { return PixelSize{image.width, image.height}; });
    if (!size) return fail_message(size.error().message);
    sizes.push_back(*size);
  }
  // Only the first two sizes are compared, and they must match exactly: 1024×683 against 1024×682
  // is refused.
  if (sizes.size() >= 2 && sizes[0] != sizes[1]) return fail_message("扩图上下文和生成蒙版尺寸不一致。");
  return {};
}

}  // namespace velmora
