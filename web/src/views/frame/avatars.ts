// The 30 preset avatars: their ids, names and how each face is composed from its index.

const NAMES = [
  "晨光", "晴空", "海盐", "青柠", "薄荷", "松林", "麦芽", "暖橙", "珊瑚", "莓果",
  "樱粉", "桃雾", "薰衣", "暮紫", "星夜", "远山", "湖蓝", "冰川", "银杏", "砂岩",
  "奶咖", "可可", "赤陶", "枫叶", "墨绿", "青瓷", "月白", "雾灰", "极光", "银河",
];

export interface AvatarPreset {
  id: string;
  label: string;
}

export const AVATAR_PRESETS: readonly AvatarPreset[] = NAMES.map((label, index) => ({
  id: `avatar-${String(index + 1).padStart(2, "0")}`,
  label,
}));

export const DEFAULT_AVATAR = AVATAR_PRESETS[0].id;

// Background from, background to, shoulders.
const PALETTES: readonly [string, string, string][] = [
  ["#ffe3b3", "#ffb46b", "#e0794a"], ["#cfe8ff", "#7db9f5", "#3a7bd5"], ["#d9f3f1", "#8fd3cf", "#3f9c9a"],
  ["#ecf8c8", "#b5dd63", "#6c9a2b"], ["#d7f7e6", "#86dcb0", "#2f9e6e"], ["#d3eadb", "#6fae86", "#2e6b48"],
  ["#f6ead0", "#dcc08a", "#9c7a3c"], ["#ffe0c7", "#ff9f5a", "#d0632a"], ["#ffd9d2", "#ff8c7a", "#d2553f"],
  ["#f7d2e2", "#d9668f", "#a33764"], ["#ffe1ec", "#f7a1c0", "#cf5f8a"], ["#ffe7dc", "#f6b49b", "#c9795c"],
  ["#ebe3fb", "#b59ce8", "#7459bd"], ["#e4d9f2", "#8d6cc4", "#563b8f"], ["#d5daf0", "#4f5d9c", "#27305e"],
  ["#e0e6e3", "#8fa39a", "#53675e"], ["#d3ecf7", "#58b2dc", "#21799f"], ["#e3f4fb", "#a6d8ec", "#5b9fbd"],
  ["#fdf2c8", "#f2cf4f", "#b48d14"], ["#f1e1cd", "#cfa57a", "#8f6540"], ["#f1e4d6", "#c8a586", "#8a6547"],
  ["#e8d6c8", "#93684b", "#5b3b27"], ["#f6d7c8", "#c9714d", "#8c4027"], ["#fbd9c6", "#e0673a", "#a63a1a"],
  ["#d2e2d6", "#46735a", "#22402f"], ["#d8ede6", "#7fbfa7", "#3f8068"], ["#f4f5f7", "#d9dde5", "#9aa3b5"],
  ["#e8eaee", "#aab1bd", "#6b7382"], ["#d4f5ee", "#6fd6c3", "#6d7ee8"], ["#dcdaf5", "#6f6bcf", "#2c2a73"],
];

const SKIN_TONES = ["#fde0c8", "#f6cda8", "#e9b48a", "#cf9a6e", "#a8754f"];
const HAIR_COLOURS = ["#2b2118", "#5a3a22", "#8c5a2b", "#c28b4a", "#3a3f4b"];

export interface AvatarLook {
  background: [string, string];
  shoulders: string;
  skin: string;
  hair: string;
  hairStyle: number; // 0..4
  glasses: boolean;
  mouth: number; // 0..2
  spot: { right: boolean; bottom: boolean };
}

// Any id outside the 30 presets draws as the first.
export function avatarIndex(id: string | null | undefined): number {
  const index = AVATAR_PRESETS.findIndex((preset) => preset.id === id);
  return index < 0 ? 0 : index;
}

export function avatarLook(id: string | null | undefined): AvatarLook {
  const i = avatarIndex(id);
  const [from, to, shoulders] = PALETTES[i];
  return {
    background: [from, to],
    shoulders,
    skin: SKIN_TONES[(2 * i + Math.floor(i / 6)) % 5],
    hair: HAIR_COLOURS[(i + Math.floor(i / 5)) % 5],
    hairStyle: i % 5,
    glasses: i % 6 === 2,
    mouth: i % 3,
    spot: { right: i % 2 === 1, bottom: i % 3 === 2 },
  };
}
