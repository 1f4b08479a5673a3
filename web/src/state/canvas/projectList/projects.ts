// Canvas projects as the page keeps them: naming, the rules that drop unreadable projects when read, the merge
// of the page's list with the stored one, rename and duplicate. Pure functions; the list controller uses them.

import { firstCodePoints, isRecord, trimText } from "../../../lib/text";
import type { CanvasGroup, CanvasLink, CanvasNode, CanvasProject, HistoryEntry } from "../projectRecords";

export const MAX_PROJECT_NAME = 80;
export const DUPLICATE_OFFSET = 38;

export function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// "{date} 项目", or "{date} 项目 {n}" from 2 on when the name is taken.
export function defaultProjectName(existing: readonly CanvasProject[], now: Date): string {
  const taken = new Set(existing.map((project) => project.name));
  const base = `${localDate(now)} 项目`;
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
}

export function newProject(existing: readonly CanvasProject[], now: Date, newId: () => string): CanvasProject {
  const time = now.toISOString();
  return {
    id: newId(),
    name: defaultProjectName(existing, now),
    nodes: [],
    links: [],
    groups: [],
    history: [],
    viewport: { x: 0, y: 0, zoom: 1 },
    createdAt: time,
    updatedAt: time,
  };
}

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// The project as the page keeps it, or null when it is dropped: no id or name, nodes or links not lists, or a
// viewport without a finite x and y. A zoom that cannot scale anything becomes 1; the board holds every other
// zoom to its own bounds when it shows the project. Nodes, links, groups and history pass as the board wrote them.
export function normalizeProject(value: unknown): CanvasProject | null {
  if (!isRecord(value)) return null;
  const { id, name, nodes, links, viewport } = value;
  if (typeof id !== "string" || !id || typeof name !== "string") return null;
  if (!Array.isArray(nodes) || !Array.isArray(links)) return null;
  if (!isRecord(viewport) || !isFiniteNumber(viewport.x) || !isFiniteNumber(viewport.y)) return null;
  const zoom = isFiniteNumber(viewport.zoom) && viewport.zoom > 0 ? viewport.zoom : 1;
  return {
    ...value,
    id,
    name,
    nodes: nodes as CanvasNode[],
    links: links as CanvasLink[],
    groups: Array.isArray(value.groups) ? (value.groups as CanvasGroup[]) : [],
    history: Array.isArray(value.history) ? (value.history as HistoryEntry[]) : [],
    viewport: { ...viewport, x: viewport.x, y: viewport.y, zoom },
    createdAt: typeof value.createdAt === "string" ? value.createdAt : "",
    updatedAt: typeof value.updatedAt === "string" ? value.updatedAt : "",
  };
}

export function normalizeProjects(values: unknown): CanvasProject[] {
  if (!Array.isArray(values)) return [];
  return values.map(normalizeProject).filter((project): project is CanvasProject => project !== null);
}

export const newestFirst = (a: CanvasProject, b: CanvasProject) =>
  a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0;

export interface MergedProjects {
  projects: CanvasProject[];
  dirty: Set<string>;
}

// Merges the stored projects into the page's list by id. The page's copy wins when only the page has it or when
// it was changed later; a stored project that normalisation changed is taken; the winners that differ from what
// is stored are marked dirty. Projects in the bin are left out. Newest first.
export function mergeProjects(
  page: readonly CanvasProject[],
  stored: readonly unknown[],
  binIds: ReadonlySet<string>,
): MergedProjects {
  const byId = new Map<string, CanvasProject>();
  const dirty = new Set<string>();
  for (const raw of stored) {
    const project = normalizeProject(raw);
    if (!project || binIds.has(project.id)) continue;
    if (JSON.stringify(project) !== JSON.stringify(raw)) dirty.add(project.id);
    byId.set(project.id, project);
  }
  for (const project of page) {
    if (binIds.has(project.id)) continue;
    const storedCopy = byId.get(project.id);
    if (!storedCopy || project.updatedAt > storedCopy.updatedAt) {
      byId.set(project.id, project);
      dirty.add(project.id);
    }
  }
  return { projects: [...byId.values()].sort(newestFirst), dirty };
}

// The trimmed name cut to 80 characters, or null when nothing is left.
export function projectName(text: string): string | null {
  const name = firstCodePoints(trimText(text), MAX_PROJECT_NAME);
  return name ? name : null;
}

// What a duplicated node keeps: by default its task link and single result are cleared, so the copy does not
// follow or show the original's generation. The canvas views may pass their own rule.
export type NodeCopyRule = (node: Record<string, unknown>) => Record<string, unknown>;
export const clearNodeTaskAndResult: NodeCopyRule = ({ taskId: _task, result: _result, ...rest }) => rest;

function remapIds(value: unknown, ids: ReadonlyMap<string, string>): unknown {
  if (typeof value === "string") return ids.get(value) ?? value;
  if (Array.isArray(value)) return value.map((element) => remapIds(element, ids));
  if (!isRecord(value)) return value;
  return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, remapIds(member, ids)]));
}

function moved(node: Record<string, unknown>): Record<string, unknown> {
  const shift = (point: unknown) =>
    isRecord(point) && isFiniteNumber(point.x) && isFiniteNumber(point.y)
      ? { ...point, x: point.x + DUPLICATE_OFFSET, y: point.y + DUPLICATE_OFFSET }
      : point;
  const out = shift(node) as Record<string, unknown>;
  return "position" in out ? { ...out, position: shift(out.position) } : out;
}

// A copy named "{name} 副本" with new ids for the project, its nodes, links and groups; links and groups
// follow the new node ids, nodes move 38 px right and down, and the history starts empty.
export function duplicateProject(
  project: CanvasProject,
  now: Date,
  newId: () => string,
  copyNode: NodeCopyRule = clearNodeTaskAndResult,
): CanvasProject {
  const ids = new Map<string, string>();
  const records = (list: unknown[]) => list.filter(isRecord);
  for (const item of [...records(project.nodes), ...records(project.links), ...records(project.groups)]) {
    if (typeof item.id === "string") ids.set(item.id, newId());
  }
  const time = now.toISOString();
  return {
    ...project,
    id: newId(),
    name: `${project.name} 副本`,
    nodes: records(project.nodes).map((node) => moved(copyNode({ ...node, id: ids.get(node.id as string) ?? node.id })) as CanvasNode),
    links: project.links.map((link) => remapIds(link, ids) as CanvasLink),
    groups: project.groups.map((group) => remapIds(group, ids) as CanvasGroup),
    history: [],
    createdAt: time,
    updatedAt: time,
  };
}
