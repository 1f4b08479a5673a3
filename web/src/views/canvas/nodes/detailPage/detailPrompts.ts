// Turning the detail-page agent's answer into image prompts: the marked blocks or the paragraphs and lists of a
// free answer, the number of images, the scene prompts that fill up, and which product photos each prompt uses.

import type { MediaReference } from "../../../../bridge/workRecords";
import { firstCodePoints } from "../../../../lib/text";

export const DETAIL_SKILL =
  "你是一名电商详情页视觉提示词导演。根据产品图片、产品识别结果和联网检索到的同类卖点，生成一张无文字、无水印、无边框、无大面积留白的商品详情页卖点图提示词。必须严格保持参考图中产品的外观、结构、颜色、材质、比例和细节不变，只改变场景、机位和展示方式。画面要真实、统一、适合电商详情页。";

const SCENE_PHRASES = [
  "产品主视觉 hero 图，干净的商业棚拍光线，主体居中",
  "产品使用场景图，展示真实生活中的使用方式和尺度",
  "材质与工艺特写，强调纹理、结构和做工细节",
  "功能卖点场景，突出最有说服力的核心功能",
  "局部结构分解式构图，保持产品完整可识别",
  "高级电商静物图，柔和阴影和克制的背景层次",
  "不同视角展示图，强调轮廓、比例与立体感",
  "目标人群使用场景，画面自然、真实、有生活气息",
  "品牌质感收尾图，统一色调并突出产品高级感",
  "细节和耐用性展示图，表现可靠、长期使用的印象",
  "空间搭配图，让产品与环境形成清晰的层次关系",
  "简洁的购买决策图，突出产品本身与主要优势",
];

export const scenePrompt = (index: number) =>
  "使用参考产品图生成一张电商详情页卖点图，" +
  SCENE_PHRASES[index % SCENE_PHRASES.length] +
  "，保持产品外观、结构、颜色、材质、比例和细节完全不变，只改变场景、机位和展示方式；无文字、无 logo、无水印、无边框、无大面积留白。";

export const DETAIL_SUFFIX =
  "保持参考产品的原始外观、位置比例、颜色、结构、材质和细节不变，只改变场景、机位和展示方式；画面无文字、logo、水印、标签或边框，无大面积留白。";

const MARKED_BLOCK = /\[(IMAGE_PROMPT|图片提示词)\]([\s\S]*?)\[\/\1\]/gi;
const LIST_LINE = /^(?:[-*•]|\d+[.)、]|卖点)/;
const LIST_MARKER = /^(?:[-*•]|\d+[.)、])\s*/;
const LABEL = /^(?:卖点提示词|卖点图|卖点|视觉提示词|提示词)\s*\d*\s*[:：]\s*/;
const META_WORDS = ["你是", "您是", "补充产品信息", "用户补充信息", "联网检索", "联网搜索", "产品识别", "分析过程", "输出要求", "任务要求", "以下是", "下面是"];
const REFUSED_STARTS = ["请你", "请根据", "根据产品图片", ...META_WORDS];
const COUNT_LINE = /^(?:建议|推荐|生成|输出)?图片数量[:：]?\s*\d+\s*[张份幅]/;
const MIN_PROMPT_LENGTH = 20;

const startsWithAny = (text: string, words: readonly string[]) => words.some((word) => text.startsWith(word));
const codePoints = (text: string) => [...text].length;

export function parseDetailPagePrompts(answer: string): string[] {
  const text = answer.replace(/\r\n?/g, "\n").trim();
  if (!text) return [];
  const blocks = [...text.matchAll(MARKED_BLOCK)].map((match) => match[2]!.trim()).filter((block) => block !== "");
  const marked = blocks.length > 0;
  const paragraphs = (marked ? blocks.join("\n\n") : text)
    .split(/\n[ \t]*\n/)
    .map((paragraph) => paragraph.split("\n").map((line) => line.trim()).filter((line) => line !== ""))
    .filter((lines) => lines.length > 0);

  const candidates: string[] = [];
  let skipping = false;
  for (const lines of paragraphs) {
    const listLines = lines.filter((line) => LIST_LINE.test(line));
    if (!marked) {
      if (startsWithAny(lines[0]!, META_WORDS)) {
        skipping = true;
        continue;
      }
      if (skipping && listLines.length === 0) continue;
      skipping = false;
    }
    const raw = listLines.length >= 2 ? listLines : [lines.join(" ")];
    candidates.push(...raw.map((candidate) => candidate.replace(LIST_MARKER, "").replace(LABEL, "").trim()));
  }
  const kept = candidates.filter(
    (candidate) => codePoints(candidate) >= MIN_PROMPT_LENGTH && !startsWithAny(candidate, REFUSED_STARTS) && !COUNT_LINE.test(candidate),
  );
  return [...new Set(kept)];
}

export const MAX_DETAIL_IMAGES = 20;
const MAX_PROMPT_LENGTH = 4800;

// "default" (or anything that is no number) lets the answer decide, else the chosen number within 1 to 20.
export function detailImageCount(imageCount: unknown, productImages: number, parsed: number): number {
  const chosen = typeof imageCount === "number" ? imageCount : typeof imageCount === "string" && imageCount.trim() !== "" ? Number(imageCount) : Number.NaN;
  if (!Number.isFinite(chosen)) {
    if (parsed > 0) return Math.min(MAX_DETAIL_IMAGES, parsed);
    return Math.min(12, Math.max(9, 3 * productImages));
  }
  return Math.max(1, Math.min(MAX_DETAIL_IMAGES, Math.round(chosen)));
}

export function buildDetailPagePrompts(parsed: readonly string[], count: number): string[] {
  const base = parsed.length > 0 ? [...parsed] : SCENE_PHRASES.map((_, index) => scenePrompt(index));
  const prompts = base.slice(0, count);
  while (prompts.length < count) prompts.push(scenePrompt(prompts.length));
  return prompts.map((prompt) => firstCodePoints(`${prompt}\n\n${DETAIL_SUFFIX}`.trim(), MAX_PROMPT_LENGTH));
}

const MAX_REFERENCES = 14;
const NAMED_IMAGE = /@?(?:产品图|参考图|图片|图)(\d+)/g;
const WHOLE_SET_WORDS = ["组合", "整套", "全套", "多个", "多角度", "全貌", "系列"];

export function pickDetailPageReferences(prompt: string, images: readonly MediaReference[], index: number): MediaReference[] {
  if (images.length <= 1) return [...images];
  const named: MediaReference[] = [];
  const paths = new Set<string>();
  for (const match of prompt.matchAll(NAMED_IMAGE)) {
    const image = images[Number(match[1]) - 1];
    if (!image || paths.has(image.path)) continue;
    paths.add(image.path);
    named.push(image);
  }
  if (named.length > 0) return named.slice(0, MAX_REFERENCES);
  if (WHOLE_SET_WORDS.some((word) => prompt.includes(word))) return images.slice(0, MAX_REFERENCES);
  return [images[index % images.length]!];
}
