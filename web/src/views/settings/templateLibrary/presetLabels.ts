// How the image presets' node kinds and image choices read.

export const NODE_KINDS: readonly { value: string; label: string; hint: string }[] = [
  { value: "imageEdit", label: "图像节点", hint: "在图像素材节点的图像处理菜单中显示" },
  { value: "imageInput", label: "提示词节点", hint: "在图像板块提示词节点的图片操作菜单中显示" },
];

export function nodeKindLabel(targetNode: string): string {
  return (NODE_KINDS.find((kind) => kind.value === targetNode) ?? NODE_KINDS[1]).label;
}

// "" stands for no `inputMode`: the page decides from the prompt.
export const INPUT_MODES: readonly { value: string; label: string }[] = [
  { value: "", label: "按提示词自动识别" },
  { value: "current", label: "当前图片" },
  { value: "all", label: "节点内全部图片" },
];

export const PRESET_LIST_WIDTH = { min: 220, max: 520, start: 300 };
