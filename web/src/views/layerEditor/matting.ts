// Automatic matting: the model repaints the picture as a map in sixteen fixed colours; each pixel is classed by
// the nearest colour, and the colours that stand for objects become cut-outs.

import { MAX_LAYERS } from "./composition";
import type { Pixels } from "./pixels";

export interface MapColour {
  name: string;
  rgb: [number, number, number];
  object: boolean;
}

function colour(name: string, hex: string, object: boolean): MapColour {
  const value = Number.parseInt(hex, 16);
  return { name, rgb: [(value >> 16) & 255, (value >> 8) & 255, value & 255], object };
}

export const MAP_COLOURS: readonly MapColour[] = [
  colour("主体1", "FF0000", true),
  colour("主体2", "0000FF", true),
  colour("主体3", "00FF00", true),
  colour("背景", "FFFF00", false),
  colour("阴影", "FF00FF", false),
  colour("反射或透明区域", "00FFFF", false),
  colour("物体4", "FF8000", true),
  colour("物体5", "8000FF", true),
  colour("物体6", "00FF80", true),
  colour("物体7", "0080FF", true),
  colour("物体8", "FF0080", true),
  colour("物体9", "80FF00", true),
  colour("物体10", "800000", true),
  colour("物体11", "000080", true),
  colour("物体12", "008000", true),
  colour("物体13", "008080", true),
];

export const BACKGROUND_CLASS = 3;
const FIRST_NUMBERED_OBJECT = 6;
const TRANSPARENT_ALPHA = 15;
const SOLID_ALPHA = 240;

export const MATTING_TEXTS = {
  noLayer: "请先在图层列表中选择一张图片。",
  noModel: "请先在设置的图片处理模型池中添加模型。",
  noKey: "请先配置当前图片处理模型的 API Key。",
  layerBudget: `需要为分区图和物体保留至少两个图层空位，最多支持 ${MAX_LAYERS} 个图层。`,
  singleImageModel: "自动抠图需要支持参考图编辑的模型，请选择 Gemini Image 或 GPT Image 等模型。",
  noBackground: "AI 分区图缺少可识别的背景（黄色 #FFFF00 或透明区域），无法安全区分物体与背景。请重试；原图层未修改。",
  noObjects: "分区图没有识别到可抠出的物体。请调整后台提示词或换用其他图片处理模型。",
  changed: "抠图期间画布已变化，未覆盖现有内容，请重试。",
  layerGone: "原图层已被删除，请重新选择图片。",
} as const;

export function hexName(entry: MapColour): string {
  return entry.rgb.map((value) => value.toString(16).toUpperCase().padStart(2, "0")).join("");
}

export const BUILTIN_MATTING_TEMPLATE = [
  "请对这张图片进行“语义分层标注”。",
  "识别并区分画面中的各个独立元素：主体物、人物或动物、服装鞋子和配饰、家具器物车辆等前景物体、地面墙面天空等背景区域，以及阴影、反射、透明区域和其他重要结构。",
  "输出一张与原图完全相同尺寸的纯色分区图。每个独立物体或区域使用一种明显不同的纯色；同一物体必须使用同一种颜色，不同物体不能使用相同或相近颜色。禁止渐变、纹理、光影、阴影、文字和细节。不得改变原图构图、比例、位置、轮廓；保留真实边界、镂空、孔洞和遮挡关系。边缘清晰连续，不要合并相邻的不同物体。背景也必须单独标注。只输出纯色分区图，不要重新绘制原图。",
  "固定颜色：主体1 #FF0000；主体2 #0000FF；主体3 #00FF00；背景 #FFFF00；阴影 #FF00FF；反射或透明区域 #00FFFF。",
].join("\n\n");

export function outputConstraint(width: number, height: number): string {
  const palette = MAP_COLOURS.map((entry) => `${entry.name} #${hexName(entry)}`).join("；");
  return (
    "\n\n输出格式约束（优先于上文的配色或输出要求）：只返回一张不带原图、图例、文字的纯色语义分区图，不要返回照片、透明抠图或黑白蒙版。" +
    `固定配色：${palette}。只使用实际存在的区域，不必用满所有颜色；背景和物体不得混用颜色。每块区域填充对应纯色，不保留纹理、明暗或渐变。` +
    `原图尺寸 ${width} × ${height} 像素；保持相同画幅、构图、物体位置和轮廓，禁止裁剪或留白；无法输出原尺寸时可等比缩放。`
  );
}

// The template (the setting, or the built-in one when blank) cut so that it and the constraint keep 2,000
// characters together.
export function mattingPrompt(setting: string, width: number, height: number): string {
  const constraint = outputConstraint(width, height);
  const template = setting.trim() || BUILTIN_MATTING_TEMPLATE;
  const room = Math.max(0, 2000 - Array.from(constraint).length);
  return Array.from(template).slice(0, room).join("") + constraint;
}

export function mattingResolution(modelId: string): string {
  return modelId.startsWith("veveduda-image-g2-") || modelId === "dall-e-2" ? "1k" : "2k";
}

export function mapShapeRefusal(mapWidth: number, mapHeight: number, width: number, height: number): string | null {
  if (Math.abs(mapWidth / mapHeight - width / height) <= 0.005) return null;
  return `AI 返回的分区图画幅为 ${mapWidth} × ${mapHeight}，与原图 ${width} × ${height} 不一致，未添加图层。`;
}

export interface ClassMap {
  width: number;
  height: number;
  classes: Uint8Array;
  counts: Uint32Array;
  strong: Uint32Array;
  core: Uint32Array;
  // Share of the non-transparent pixels that are close to their colour and solid.
  matchRate: number;
}

function squaredDistance(data: Uint8ClampedArray, at: number, rgb: readonly number[]): number {
  const r = data[at] - rgb[0];
  const g = data[at + 1] - rgb[1];
  const b = data[at + 2] - rgb[2];
  return r * r + g * g + b * b;
}

export function classifyMap(map: Pixels): ClassMap {
  const { width, height, data } = map;
  const total = width * height;
  const classes = new Uint8Array(total);
  const counts = new Uint32Array(MAP_COLOURS.length);
  const strong = new Uint32Array(MAP_COLOURS.length);
  let visible = 0;
  let matched = 0;
  for (let i = 0; i < total; i++) {
    const at = i * 4;
    const alpha = data[at + 3];
    if (alpha <= TRANSPARENT_ALPHA) {
      classes[i] = BACKGROUND_CLASS;
      counts[BACKGROUND_CLASS]++;
      strong[BACKGROUND_CLASS]++;
      continue;
    }
    let nearest = 0;
    let nearestDistance = Number.POSITIVE_INFINITY;
    for (let k = 0; k < MAP_COLOURS.length; k++) {
      const distance = squaredDistance(data, at, MAP_COLOURS[k].rgb);
      if (distance < nearestDistance) {
        nearest = k;
        nearestDistance = distance;
      }
    }
    classes[i] = nearest;
    counts[nearest]++;
    visible++;
    if (alpha >= SOLID_ALPHA && nearestDistance <= 70 * 70) matched++;
    if (alpha >= SOLID_ALPHA && nearestDistance <= 32 * 32) strong[nearest]++;
  }
  const core = new Uint32Array(MAP_COLOURS.length);
  const ring = [-2, 0, 2];
  for (let y = 2; y < height - 2; y++) {
    for (let x = 2; x < width - 2; x++) {
      const own = classes[y * width + x];
      if (own < FIRST_NUMBERED_OBJECT) continue;
      let same = true;
      for (const oy of ring) for (const ox of ring) if ((ox || oy) && classes[(y + oy) * width + x + ox] !== own) same = false;
      if (same) core[own]++;
    }
  }
  return { width, height, classes, counts, strong, core, matchRate: visible === 0 ? 0 : matched / visible };
}

// The object classes the map shows, or the refusal that stops the matting.
export function mapObjects(map: ClassMap, layerCount: number): number[] | string {
  if (map.matchRate < 0.7) {
    return (
      `AI 没有返回可用的纯色分区图：固定配色匹配率仅 ${Math.round(map.matchRate * 100)}%，要求至少 70%。` +
      "返回图可能仍是照片、黑白蒙版或使用了其他配色；请使用支持图片编辑的模型重试。原图层未修改。"
    );
  }
  if (map.strong[BACKGROUND_CLASS] === 0) return MATTING_TEXTS.noBackground;
  const total = map.width * map.height;
  const minStrong = Math.max(16, 0.00001 * total);
  const minCore = Math.max(8, 0.000005 * total);
  const objects: number[] = [];
  MAP_COLOURS.forEach((entry, k) => {
    if (!entry.object || map.strong[k] < minStrong) return;
    if (k >= FIRST_NUMBERED_OBJECT && map.core[k] < minCore) return;
    objects.push(k);
  });
  if (objects.length === 0) return MATTING_TEXTS.noObjects;
  if (layerCount + objects.length + 1 > MAX_LAYERS) return `识别到 ${objects.length} 个物体，超过剩余图层容量；请先删除不需要的图层。`;
  return objects;
}

// The map in its pure colours; transparent pixels stay transparent.
export function repaintMap(map: ClassMap, source: Pixels): Pixels {
  const data = new Uint8ClampedArray(map.classes.length * 4);
  for (let i = 0; i < map.classes.length; i++) {
    if (source.data[i * 4 + 3] <= TRANSPARENT_ALPHA) continue;
    data.set(MAP_COLOURS[map.classes[i]].rgb, i * 4);
    data[i * 4 + 3] = 255;
  }
  return { width: map.width, height: map.height, data };
}

// The image with every pixel of another class made transparent.
export function cutObject(image: Pixels, map: ClassMap, objectClass: number): Pixels {
  const data = new Uint8ClampedArray(image.data);
  for (let i = 0; i < map.classes.length; i++) if (map.classes[i] !== objectClass) data[i * 4 + 3] = 0;
  return { width: image.width, height: image.height, data };
}
