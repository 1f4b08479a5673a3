// The canvas project list controller: the list, the open project, batched automatic saving, the recycle bin,
// and export and import of project packages, with the notices of each. It owns no view; the canvas page
// mounts its views over `state()` and calls the operations below (see index.ts for the whole API).

import { errorText } from "../../../lib/errorText";
import { readStoredJson, readStoredText, writeStoredJson, writeStoredText } from "../../webStorage";
import type { Tone } from "../../notices/noticeLists";
import {
  duplicateProject,
  mergeProjects,
  newProject,
  normalizeProject,
  normalizeProjects,
  projectName,
  type NodeCopyRule,
} from "./projects";
import type { CanvasProject } from "../projectRecords";
import { isExpired, normalizeBin, putInBin, restoredName, splitExpired, type BinEntry } from "./recycleBin";

export const PROJECTS_KEY = "vl-infinite-canvas-projects";
export const PROJECTS_CHANGED_EVENT = "vl-infinite-canvas-projects-changed";
export const BIN_KEY = "vl-infinite-canvas-recycle-bin";
export const ACTIVE_PROJECT_KEY = "vl-infinite-canvas-active-project";
export const OPEN_BIN_EVENT = "velmora:open-canvas-recycle-bin";
// How long page storage waits for the canvas changes to rest before it takes the list.
export const STORE_DELAY_MS = 500;

// The backend and shell calls the list makes (the bridge wrappers in the program, fakes in tests).
export interface ProjectBridge {
  load(): Promise<unknown[]>;
  save(project: CanvasProject): Promise<unknown>;
  remove(id: string): Promise<void>;
  exportPackage(projects: CanvasProject[]): Promise<string | null>;
  importPackage(): Promise<unknown[] | null>;
}

export interface ProjectListEnvironment {
  bridge: ProjectBridge;
  storage?: Storage;
  notify(tone: Tone, title: string, message: string): void;
  emit?(event: string, detail: unknown): void;
  now?(): Date;
  newId?(): string;
  copyNode?: NodeCopyRule;
}

// Where the saving stands, for the save line of the canvas.
export type SaveState = "loading" | "waiting" | "saving" | "failed" | "saved";

export interface ProjectListState {
  projects: CanvasProject[];
  bin: BinEntry[];
  activeId: string;
  loaded: boolean;
  saveState: SaveState;
}

export const moveToBinConfirmation = (name: string) => ({
  title: `移入回收站“${name}”？`,
  message: "项目会从当前项目列表移除，并保留 30 天。保留期间可以从回收站恢复，项目文件和素材不会立即删除。",
});
export const deleteForGoodConfirmation = (name: string) => ({ title: `彻底删除“${name}”？` });

export class CanvasProjectList {
  private projects: CanvasProject[] = [];
  private bin: BinEntry[] = [];
  private activeId = "";
  private loaded = false;
  private saveState: SaveState = "loading";
  private readonly dirty = new Set<string>();
  private saving: Promise<void> = Promise.resolve();
  private readonly listeners = new Set<() => void>();
  private shown: ProjectListState | null = null;
  private storing: ReturnType<typeof setTimeout> | null = null;
  private readonly now: () => Date;
  private readonly newId: () => string;

  constructor(private readonly env: ProjectListEnvironment) {
    this.now = env.now ?? (() => new Date());
    this.newId = env.newId ?? (() => crypto.randomUUID());
    this.bin = normalizeBin(readStoredJson(env.storage, BIN_KEY));
    const inBin = this.binIds();
    this.projects = normalizeProjects(readStoredJson(env.storage, PROJECTS_KEY)).filter((p) => !inBin.has(p.id));
    if (this.projects.length === 0) this.projects = [newProject([], this.now(), this.newId)];
    const remembered = readStoredText(env.storage, ACTIVE_PROJECT_KEY) ?? "";
    this.activeId = this.projects.some((p) => p.id === remembered) ? remembered : this.projects[0].id;
  }

  // The same object until something changes, as React's external stores need.
  state = (): ProjectListState =>
    (this.shown ??= { projects: this.projects, bin: this.bin, activeId: this.activeId, loaded: this.loaded, saveState: this.saveState });

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  isDirty(id: string): boolean {
    return this.dirty.has(id);
  }

  // The first load: the stored projects merged into the page's list, then the bin purged.
  async start(): Promise<void> {
    try {
      // Read the page's list only once the stored one is here: a project made meanwhile (a reused work) stays.
      const stored = await this.env.bridge.load();
      const merged = mergeProjects(this.projects, stored, this.binIds());
      merged.dirty.forEach((id) => this.dirty.add(id));
      this.setProjects(merged.projects);
      const remembered = readStoredText(this.env.storage, ACTIVE_PROJECT_KEY) ?? "";
      this.open(this.projects.some((p) => p.id === remembered) ? remembered : this.projects[0].id);
    } catch (error) {
      this.env.notify("error", "无法读取本地项目", errorText(error));
    }
    this.loaded = true;
    this.saveState = this.dirty.size > 0 ? "waiting" : "saved";
    this.changed();
    await this.purgeExpired();
  }

  open(id: string): void {
    if (!this.projects.some((p) => p.id === id)) return;
    this.activeId = id;
    writeStoredText(this.env.storage, ACTIVE_PROJECT_KEY, id);
    this.changed();
  }

  // Every change of the canvas goes through here; the project is saved with the next batch. A drag or a pan
  // changes the project on every frame, so page storage takes the list once the changes rest.
  update(project: CanvasProject): void {
    this.dirty.add(project.id);
    if (this.loaded && this.saveState !== "saving" && this.saveState !== "failed") this.saveState = "waiting";
    this.setProjects(this.projects.map((p) => (p.id === project.id ? project : p)), "soon");
  }

  // Page storage takes the list now if a write is waiting (the page is about to go).
  storeNow(): void {
    if (this.storing === null) return;
    clearTimeout(this.storing);
    this.storing = null;
    writeStoredJson(this.env.storage, PROJECTS_KEY, this.projects);
  }

  create(): CanvasProject {
    return this.append(newProject(this.projects, this.now(), this.newId));
  }

  duplicate(id: string): CanvasProject | null {
    const source = this.projects.find((p) => p.id === id);
    return source ? this.append(duplicateProject(source, this.now(), this.newId, this.env.copyNode)) : null;
  }

  rename(id: string, text: string): boolean {
    const name = projectName(text);
    const project = this.projects.find((p) => p.id === id);
    if (!name || !project) return false;
    this.update({ ...project, name, updatedAt: this.now().toISOString() });
    return true;
  }

  moveToBin(id: string): void {
    const project = this.projects.find((p) => p.id === id);
    if (!project) return;
    this.setBin(putInBin(this.bin, project, this.now()));
    // The binned copy is kept in the bin; nothing of it waits for a save any more.
    this.dirty.delete(id);
    if (this.saveState === "waiting" && this.dirty.size === 0) this.saveState = "saved";
    let rest = this.projects.filter((p) => p.id !== id);
    if (rest.length === 0) {
      const fresh = newProject([], this.now(), this.newId);
      this.dirty.add(fresh.id);
      rest = [fresh];
    }
    this.setProjects(rest);
    if (this.activeId === id) this.open(rest[0].id);
    this.env.notify("success", "项目已移入回收站", `“${project.name}”将在 30 天后自动清理。`);
  }

  // Expired entries leave the bin and their stored copies are deleted, one after another.
  async purgeExpired(): Promise<void> {
    const { kept, expired } = splitExpired(this.bin, this.now());
    if (expired.length === 0) return;
    this.setBin(kept);
    for (const entry of expired) await this.removeStored(entry.project.id);
  }

  async restore(id: string): Promise<void> {
    const entry = this.bin.find((e) => e.project.id === id);
    if (!entry) return;
    if (isExpired(entry, this.now())) {
      await this.purgeExpired();
      this.env.notify("error", "项目已过期", "该项目已超过回收站保留期限，无法恢复。");
      return;
    }
    const project = { ...entry.project, name: restoredName(entry.project, this.projects) };
    this.setBin(this.bin.filter((e) => e !== entry));
    this.dirty.add(project.id);
    this.append(project);
    this.env.notify("success", "项目已恢复", `“${project.name}”已回到项目列表。`);
  }

  async deleteForGood(id: string): Promise<void> {
    const entry = this.bin.find((e) => e.project.id === id);
    if (!entry) return;
    this.setBin(this.bin.filter((e) => e !== entry));
    // The project left the list before: no later batch holds it. The removal waits for a batch under way, so a
    // copy that batch is still sending cannot land after it.
    const removed = this.saving.then(() => this.removeStored(id));
    this.saving = removed.then(() => undefined);
    if (await removed) {
      this.env.notify("success", "项目已彻底删除", `“${entry.project.name}”及其本地文件已清理。`);
    }
  }

  // Saves the dirty projects as one batch; a batch waits for the one before it. Nothing is saved before the
  // first load. A project unchanged while it was saved takes the stored copy (with its rewritten paths).
  saveDirty(): Promise<void> {
    this.storeNow();
    this.saving = this.saving.then(() => this.saveBatch());
    return this.saving;
  }

  async exportAll(): Promise<void> {
    try {
      const path = await this.env.bridge.exportPackage(this.projects);
      if (path === null) return;
      this.env.notify("success", "项目数据包已导出", `已导出 ${this.projects.length} 个项目及其素材文件。`);
    } catch (error) {
      this.env.notify("error", "项目导出失败", errorText(error));
    }
  }

  async importPackage(): Promise<void> {
    try {
      const result = await this.env.bridge.importPackage();
      if (result === null) return;
      const projects = normalizeProjects(result);
      if (projects.length === 0) throw new Error("项目数据包中没有可恢复的画布项目。");
      const open = projects.some((p) => p.id === this.activeId) ? this.activeId : projects[projects.length - 1].id;
      this.setProjects(projects);
      this.open(open);
      this.env.notify("success", "项目已导入", `已恢复 ${projects.length} 个本地项目及其素材文件。`);
    } catch (error) {
      this.env.notify("error", "项目导入失败", errorText(error));
    }
  }

  private async saveBatch(): Promise<void> {
    if (!this.loaded || this.dirty.size === 0) return;
    const batch = this.projects.filter((p) => this.dirty.has(p.id)).map((p) => p.id);
    this.dirty.clear();
    this.saveState = "saving";
    this.changed();
    try {
      for (const id of batch) {
        // Each project is sent as it stands when its turn comes; one that left the list meanwhile is not sent.
        const sent = this.projects.find((p) => p.id === id);
        if (!sent) continue;
        const stored = normalizeProject(await this.env.bridge.save(sent));
        const current = this.projects.find((p) => p.id === sent.id);
        if (stored && current === sent && !this.dirty.has(sent.id)) {
          this.setProjects(this.projects.map((p) => (p === sent ? stored : p)));
        }
      }
      this.saveState = this.dirty.size > 0 ? "waiting" : "saved";
      this.changed();
    } catch (error) {
      batch.filter((id) => this.projects.some((p) => p.id === id)).forEach((id) => this.dirty.add(id));
      this.saveState = "failed";
      this.changed();
      this.env.notify("error", "项目保存失败", errorText(error));
    }
  }

  private async removeStored(id: string): Promise<boolean> {
    try {
      await this.env.bridge.remove(id);
      return true;
    } catch (error) {
      this.env.notify("error", "项目删除失败", errorText(error));
      return false;
    }
  }

  private append(project: CanvasProject): CanvasProject {
    this.dirty.add(project.id);
    this.setProjects([...this.projects, project]);
    this.open(project.id);
    return project;
  }

  private binIds(): Set<string> {
    return new Set(this.bin.map((entry) => entry.project.id));
  }

  private setProjects(projects: CanvasProject[], store: "now" | "soon" = "now"): void {
    this.projects = projects;
    if (store === "now") {
      if (this.storing !== null) clearTimeout(this.storing);
      this.storing = null;
      writeStoredJson(this.env.storage, PROJECTS_KEY, projects);
    } else {
      // Each change puts the write off again: writing the whole list while a pan or a drag goes on stalled a
      // frame of it every time the delay ran out.
      if (this.storing !== null) clearTimeout(this.storing);
      this.storing = setTimeout(() => {
        this.storing = null;
        writeStoredJson(this.env.storage, PROJECTS_KEY, this.projects);
      }, STORE_DELAY_MS);
    }
    this.env.emit?.(PROJECTS_CHANGED_EVENT, projects);
    this.changed();
  }

  private setBin(bin: BinEntry[]): void {
    this.bin = bin;
    writeStoredJson(this.env.storage, BIN_KEY, bin);
    this.changed();
  }

  private changed(): void {
    this.shown = null;
    this.listeners.forEach((listener) => listener());
  }
}
