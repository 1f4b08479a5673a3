/*
 * Translates layer actions to and from their JSON names and builds the instruction sent to the
 * model. One name table serves both directions. The prompt checks the user's text and the stored
 * template first, then picks the template or the action's default, and last fills the fixed frame.
 */
#include "image_library/layer_ai.h"

#include <array>

#include "core/text.h"
#include "image_library/fill_text.h"

namespace velmora {
namespace {

// A new action needs a row here, and also a case in default_template and its name in the message
// of action_named, which spells out the list by hand.
constexpr std::array<std::pair<LayerAiAction, std::string_view>, 3> kLayerAiActionNames = {{
    {LayerAiAction::Erase, "erase"},
    {LayerAiAction::Modify, "modify"},
    {LayerAiAction::Sketch, "sketch"},
}};

Decoded<LayerAiAction> action_named(const std::string& name) {
  for (const auto& [action, text] : kLayerAiActionNames) {
    if (name == text) return action;
  }
  return std::unexpected("unknown variant `" + name + "`, expected one of `erase`, `modify`, `sketch`");
}

// Both limits count code points, not bytes: 500 Chinese characters pass although they take 1500
// bytes in UTF-8.
constexpr std::size_t kMaxUserTextCharacters = 500;
constexpr std::size_t kMaxTemplateCharacters = 1000;

constexpr std::string_view kEraseDefault =
    "彻底消除白色选区内的目标物体，并根据周围环境自然重建背景。正确恢复材质、纹理、透视、光照、阴影及遮挡关系；去除物体"
    "残留和相关不自然阴影，不要留下模糊斑块、重复纹理、拼接边缘或修图痕迹。";
constexpr std::string_view kModifyDefault =
    "根据用户描述替换或修改白色选区内的目标物体。保留场景构图、人物身份、姿态及未要求改变的内容，准确匹配物体的比例、"
    "透视、光线、质感、接触阴影和遮挡关系。让新物体自然融入原图，不留粘贴、修图或合成痕迹。";
constexpr std::string_view kSketchDefault =
    "将图3的粗略涂鸦作为结构和位置引导，按用户描述把它转换为真实、自然的物体。遵循涂鸦的姿态、轮廓和比例，但不要保留"
    "笔画或涂鸦颜色。以图1作为干净背景，正确生成细节、光照、材质、透视、接触阴影和遮挡，自然融入场景，不留绘画或拼接痕迹。";
constexpr std::string_view kDoodleGuide =
    "图3为同一原图叠加用户涂鸦的引导图。涂鸦是必须遵循的空间约束，不是可忽略的标注：先识别所有笔画的起点、终点、转折、"
    "方向及与原图物体的接触点，按这些坐标生成完整结构。细线可表示物体或肢体的中心轴，允许在白色区域内围绕线条扩展出合理"
    "体积，不要仅在其中一小段生成物体。若要求手搭在肩膀上，手掌和手指应落在涂鸦与肩部的接触位置，手腕和前臂沿其余长线的"
    "方向连续延伸；不要生成悬空断腕、截断的手臂或不相连的皮肤贴片。白色区域只是可编辑范围，不是物体的矩形边界；完整生成"
    "合理的轮廓、接触阴影与遮挡，过渡带必须与图1自然接续。原图文字、人物身份和无关结构保持不变。禁止将涂鸦颜色渲染成物体"
    "颜色。";

// The three placeholders are filled in order with the doodle guide, the template and the user's
// text. The guide shares the first line, so leaving it empty adds no blank line.
constexpr std::string_view kPromptLines =
    "你是专业局部图像编辑师。图1是待编辑原图；图2是与图1精确对齐的黑白区域图：白色可编辑，黑色必须保持不变。{}\n"
    "{}\n"
    "用户要求：{}\n"
    "仅输出一张编辑后的完整图1。严格保持图1的尺寸、画幅、坐标和构图；不要裁切、缩放主体或移动画面。黑白区域图和涂鸦仅为"
    "引导，禁止出现在输出中。保持非编辑区域的原始内容，在边界内部自然衔接。";

std::string_view default_template(LayerAiAction action) {
  switch (action) {
    case LayerAiAction::Erase: return kEraseDefault;
    case LayerAiAction::Modify: return kModifyDefault;
    case LayerAiAction::Sketch: return kSketchDefault;
  }
  // Reached only by a value outside the enumerators.
  return kEraseDefault;
}

}  // namespace

std::string_view layer_ai_action_name(LayerAiAction action) {
  for (const auto& [candidate, text] : kLayerAiActionNames) {
    if (candidate == action) return text;
  }
  // A value without a table row gives an empty name, which encode would write as an empty string.
  return {};
}

// Both "erase" and {"erase": null} decode to Erase. {"erase": 1} is refused for its payload before
// the name is looked up.
Decoded<LayerAiAction> JsonCodec<LayerAiAction>::decode(const Json& value) {
  if (value.is_string()) return action_named(value.get<std::string>());
  if (value.is_object()) {
    // This also guarantees that begin() below points at a member, since {} is refused here.
    if (value.size() != 1) return std::unexpected(std::string("invalid type: map, expected map with a single key"));
    const auto member = value.begin();
    const Json& payload = member.value();
    const std::string name = member.key();
    if (!payload.is_null()) return std::unexpected("invalid type: " + describe_json_value(payload) + ", expected unit variant");
    return action_named(name);
  }
  return std::unexpected("invalid type: " + describe_json_value(value) + ", expected enum LayerAiAction");
}

Json JsonCodec<LayerAiAction>::encode(LayerAiAction action) { return Json(std::string(layer_ai_action_name(action))); }

namespace layer_ai {

std::size_t reference_count(LayerAiAction action) { return action == LayerAiAction::Sketch ? 3 : 2; }

Result<std::string> prompt(LayerAiAction action, std::string_view user_text, std::string_view stored_template) {
  const std::string_view text = trim(user_text);
  // Erase alone may come without text; the other two need to be told what to draw.
  if (text.empty() && action != LayerAiAction::Erase) return fail_message("请输入想要修改或生成的内容。");
  // The stored template is measured as stored: a long run of blanks is refused even though it would mean the default.
  if (code_point_count(text) > kMaxUserTextCharacters || code_point_count(stored_template) > kMaxTemplateCharacters) {
    return fail_message("局部编辑描述最多 500 字，后台模板最多 1000 字。");
  }
  const std::string_view trimmed_template = trim(stored_template);
  // A template of 1000 blanks passes the limit above and gives the default here, while 1001 blanks
  // were already refused.
  const std::string_view background = trimmed_template.empty() ? default_template(action) : trimmed_template;
  const std::string_view guide = action == LayerAiAction::Sketch ? kDoodleGuide : std::string_view();
  return fill_text(kPromptLines, {guide, background, text});
}

}  // namespace layer_ai
}  // namespace velmora
