import { describe, expect, it } from "vitest";
import { image } from "../../board/testBoard";
import { buildDetailPagePrompts, DETAIL_SUFFIX, detailImageCount, parseDetailPagePrompts, pickDetailPageReferences, scenePrompt } from "./detailPrompts";

const LONG_A = "白色陶瓷马克杯放在清晨的木质餐桌上，窗外柔光洒进来";
const LONG_B = "马克杯杯口特写，展示釉面光泽与细腻的手工纹理细节";
const LONG_C = "一家人在客厅里用这只杯子喝热可可，温暖的灯光氛围";

describe("prompts from the detail-page answer", () => {
  it.each([
    [
      "two marked blocks, whatever surrounds them",
      `你是详情页导演。以下是分析过程，很长很长……\n\n[IMAGE_PROMPT]\n${LONG_A}\n[/IMAGE_PROMPT]\n中间的说明文字也有二十个字以上，不该被当成提示词\n[image_prompt] ${LONG_B} [/Image_Prompt]\n[IMAGE_PROMPT]   [/IMAGE_PROMPT]`,
      [LONG_A, LONG_B],
    ],
    ["Chinese markers with CRLF line ends", `[图片提示词]\r\n${LONG_A}\r\n[/图片提示词]\r\n[图片提示词]${LONG_A}[/图片提示词]`, [LONG_A]],
    ["plain paragraphs", `${LONG_A}\n\n${LONG_B}`, [LONG_A, LONG_B]],
    ["a paragraph's lines join with blanks", `${LONG_A}\n${LONG_B}`, [`${LONG_A} ${LONG_B}`]],
    ["a list of two or more gives one prompt per line, markers and labels gone", `- 提示词1：${LONG_A}\n2. ${LONG_B}\n3) 卖点图 3: ${LONG_C}`, [LONG_A, LONG_B, LONG_C]],
    ["卖点 lines are list lines", `卖点1：${LONG_A}\n卖点提示词2：${LONG_B}`, [LONG_A, LONG_B]],
    [
      "a meta paragraph skips until a paragraph with list lines",
      `以下是为你生成的详情页提示词方案，请查收并根据需要调整\n\n${LONG_A}\n\n- ${LONG_B}\n\n${LONG_C}`,
      [LONG_B, LONG_C],
    ],
    ["meta words start no prompt even inside a list", `- 产品识别：这是一只白色的陶瓷马克杯，容量约三百五十毫升\n- ${LONG_A}`, [LONG_A]],
    ["refused openings and count lines drop", `请根据产品图片生成一组二十字以上的详情页提示词吧\n\n建议图片数量：9 张，涵盖主图场景细节和使用方式等等\n\n${LONG_A}`, [LONG_A]],
    ["shorter than 20 characters drops, 20 stays", "一二三四五六七八九十一二三四五六七八九\n\n一二三四五六七八九十一二三四五六七八九十", ["一二三四五六七八九十一二三四五六七八九十"]],
    ["repeats once", `${LONG_A}\n\n${LONG_A}`, [LONG_A]],
    ["blank answer", " \r\n ", []],
  ])("%s", (_name, answer, expected) => {
    expect(parseDetailPagePrompts(answer)).toEqual(expected);
  });
});

describe("how many images and which prompts", () => {
  it.each([
    ["default, none parsed, 1 image", "default", 1, 0, 9],
    ["default, none parsed, 3 images", "default", 3, 0, 9],
    ["default, none parsed, 5 images", "default", 5, 0, 12],
    ["default, 25 parsed", "default", 2, 25, 20],
    ["default, 4 parsed", "default", 2, 4, 4],
    ["not a number reads as default", "many", 3, 6, 6],
    ["chosen 15", "15", 3, 4, 15],
    ["chosen 0 and 33.4", 0, 3, 4, 1],
    ["chosen above 20", 33.4, 3, 4, 20],
  ] as const)("%s", (_name, imageCount, images, parsed, expected) => {
    expect(detailImageCount(imageCount, images, parsed)).toBe(expected);
  });

  it("fills with scene prompts by the place mod 12 and ends every prompt with the suffix", () => {
    const parsed = ["甲".repeat(20), "乙".repeat(20), "丙".repeat(20), "丁".repeat(20)];
    const prompts = buildDetailPagePrompts(parsed, 20);
    expect(prompts).toHaveLength(20);
    expect(prompts[0]).toBe(`${parsed[0]}\n\n${DETAIL_SUFFIX}`);
    expect(prompts[4]).toBe(`${scenePrompt(4)}\n\n${DETAIL_SUFFIX}`);
    expect(prompts[11]).toBe(`${scenePrompt(11)}\n\n${DETAIL_SUFFIX}`);
    expect(prompts[12]).toBe(`${scenePrompt(0)}\n\n${DETAIL_SUFFIX}`);
    expect(prompts[19]).toBe(`${scenePrompt(7)}\n\n${DETAIL_SUFFIX}`);
    expect(scenePrompt(12)).toBe(scenePrompt(0));
  });

  it("uses the scene prompts from the first when nothing parsed, and cuts a long prompt", () => {
    expect(buildDetailPagePrompts([], 9)).toEqual(Array.from({ length: 9 }, (_, index) => `${scenePrompt(index)}\n\n${DETAIL_SUFFIX}`));
    const [long] = buildDetailPagePrompts(["长".repeat(5000)], 1);
    expect([...long!]).toHaveLength(4800);
  });
});

describe("the product photos each prompt uses", () => {
  const three = [image("a"), image("b"), image("c")];
  const many = Array.from({ length: 16 }, (_, index) => image("p" + index));

  it.each([
    ["one photo goes to every prompt", "图3 的特写", [image("a")], 5, ["a"]],
    ["a named photo only", "突出图2的质感", three, 0, ["b"]],
    ["several names, @, repeats and unknown numbers", "@图3 和 产品图1、参考图3、图片9、图0", three, 0, ["c", "a"]],
    ["whole-set words take the first 14", "多角度展示", many, 3, many.slice(0, 14).map((entry) => entry.id)],
    ["otherwise the photo at the place mod the count", "生活场景", three, 6, ["a"]],
    ["place 4 of 3 photos", "生活场景", three, 4, ["b"]],
  ] as const)("%s", (_name, prompt, images, index, expected) => {
    expect(pickDetailPageReferences(prompt, images, index).map((entry) => entry.id)).toEqual(expected);
  });
});
