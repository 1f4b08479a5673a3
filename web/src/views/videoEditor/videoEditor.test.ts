import { describe, expect, it } from "vitest";
import type { MediaReference } from "../../bridge/workRecords";
import { applyCanvasSettings, canvasSettingsError, lockedSide, ratioOf } from "./canvasSettings";
import {
  addMedia,
  BAD_CUT,
  cutClip,
  deleteClip,
  deleteProject,
  dragClip,
  exportRefusal,
  isRefusal,
  KEEP_ONE_PROJECT,
  NO_DESTINATION,
  NOTHING_TO_EXPORT,
  pasteClips,
  selectedWithPartner,
  setClipRate,
  copyProject,
  type DragInput,
} from "./editorEdits";
import { EMPTY_HISTORY, HISTORY_LIMIT, recordChange, stepHistory } from "./editorHistory";
import {
  clipEnd,
  formatTimecode,
  mergeProjects,
  newProject,
  normalizeProject,
  normalizeProjectList,
  projectDuration,
  sourceTimeAt,
  type VideoEditProject,
} from "./editorProject";

const NOW = "2026-01-01T00:00:00.000Z";

function ids() {
  let n = 0;
  return () => `id${++n}`;
}

function reference(name: string, kind: string): MediaReference {
  return { id: `r-${name}`, name, path: `/m/${name}`, kind, size: 1, alias: null, role: null, editHistory: [], previewRequired: false };
}

// A 30 fps project with one 4 s film (picture "id5" linked to its sound "id6") and a 3 s song after it.
function filmProject(): VideoEditProject {
  const makeId = ids();
  const project = newProject(makeId, NOW);
  return addMedia(
    project,
    [
      { reference: reference("film.mp4", "video"), duration: 4, width: 1280, height: 720 },
      { reference: reference("song.wav", "audio"), duration: 3 },
    ],
    makeId,
    NOW,
  );
}

const clip = (project: VideoEditProject, id: string) => project.clips.find((c) => c.id === id)!;

describe("normalisation and the project list", () => {
  it.each([
    ["no id", { assets: [], tracks: [], clips: [] }, null],
    ["clips not a list", { id: "p", assets: [], tracks: [], clips: {} }, null],
    [
      "odd and out-of-range sides, a fractional frame rate, an unknown fit",
      { id: "p", assets: [], tracks: [], clips: [], width: 1919, height: 7681, frameRate: 29.6, fitMode: "fill" },
      { width: 1920, height: 7680, frameRate: 30, fitMode: "contain" },
    ],
    [
      "defaults for what is not a number, cover kept",
      { id: "p", assets: [], tracks: [], clips: [], width: "wide", frameRate: 500, fitMode: "cover" },
      { width: 1920, height: 1080, frameRate: 120, fitMode: "cover" },
    ],
    ["tiny sides", { id: "p", assets: [], tracks: [], clips: [], width: 3, height: 65 }, { width: 64, height: 66 }],
  ])("%s", (_what, value, expected) => {
    const project = normalizeProject(value, ids(), NOW);
    if (expected === null) expect(project).toBeNull();
    else expect(project).toMatchObject(expected);
  });

  it("holds clip rates and loudness and gives assets the project's frame rate", () => {
    const project = normalizeProject(
      {
        id: "p",
        frameRate: 25,
        assets: [{ id: "a" }],
        tracks: [],
        clips: [
          { id: "c1", playbackRate: 0, volume: 5 },
          { id: "c2", playbackRate: 0.01, volume: null },
        ],
      },
      ids(),
      NOW,
    )!;
    expect(project.assets[0].frameRate).toBe(25);
    expect(project.clips.map((c) => [c.playbackRate, c.volume])).toEqual([
      [1, 2],
      [0.1, 1],
    ]);
    expect(project.updatedAt).toBe(NOW);
  });

  it.each([["empty", []], ["unreadable", "not a list"], ["only broken projects", [{ id: 3 }]]])(
    "a list that is %s yields one default project",
    (_what, value) => {
      const list = normalizeProjectList(value, ids(), NOW);
      expect(list).toHaveLength(1);
      expect(list[0]).toMatchObject({ name: "未命名剪辑", width: 1920, height: 1080, frameRate: 30 });
      expect(list[0].tracks.map((t) => t.name)).toEqual(["V1", "A1"]);
    },
  );

  it("merges by id, the page's copy winning only when newer, newest first", () => {
    const at = (id: string, updatedAt: string, name = id) => ({ ...newProject(() => id, updatedAt), id, name });
    const merged = mergeProjects(
      [at("a", "2026-01-03", "local a"), at("b", "2026-01-01", "local b")],
      [at("b", "2026-01-02", "stored b"), at("c", "2026-01-04")],
    );
    expect(merged.map((p) => p.name)).toEqual(["c", "local a", "stored b"]);
  });
});

describe("adding media", () => {
  it("takes the first video's size, links its sound and puts songs on a second sound track", () => {
    const project = filmProject();
    expect([project.width, project.height]).toEqual([1280, 720]);
    expect(project.tracks.map((t) => t.name)).toEqual(["V1", "A1", "A2"]);
    const [picture, sound, song] = project.clips;
    expect(sound).toMatchObject({ name: "film.mp4 · 原声", timelineStart: 0, linkedClipId: picture.id, sourceEnd: 4 });
    expect(picture.linkedClipId).toBe(sound.id);
    expect(song).toMatchObject({ trackId: project.tracks[2].id, timelineStart: 0, sourceEnd: 3 });
    const more = addMedia(project, [{ reference: reference("two.mp4", "video"), duration: 2 }], ids(), NOW);
    expect(more.clips.at(-2)!.timelineStart).toBe(4);
    expect(more.width).toBe(1280);
  });
});

describe("cutting", () => {
  it.each([
    ["one frame from the start", 1 / 30, false],
    ["less than a frame from the start, rounded onto that frame", 0.6 / 30, false],
    ["one frame before the end", 4 - 1 / 30, false],
    ["two frames from the start", 2 / 30, true],
    ["two frames before the end", 4 - 2 / 30, true],
    ["in the middle", 1.5, true],
    ["outside the clip", 5, false],
  ])("%s", (_what, playhead, accepted) => {
    const cut = cutClip(filmProject(), "id5", playhead, ids());
    expect(isRefusal(cut)).toBe(!accepted);
    if (!accepted) expect(cut).toBe(BAD_CUT);
  });

  it("splits a linked video's sound too, the right halves linked to each other", () => {
    const project = filmProject();
    const cut = cutClip(setClipRate(project, "id5", 2), "id5", 1, () => "new" + Math.random());
    if (isRefusal(cut)) throw new Error("refused");
    const pictures = cut.clips.filter((c) => c.trackId === project.tracks[0].id);
    const sounds = cut.clips.filter((c) => c.trackId === project.tracks[1].id);
    expect(pictures).toHaveLength(2);
    expect(sounds).toHaveLength(2);
    expect(pictures[0]).toMatchObject({ id: "id5", sourceStart: 0, sourceEnd: 2, linkedClipId: "id6" });
    expect(pictures[1]).toMatchObject({ timelineStart: 1, sourceStart: 2, sourceEnd: 4, linkedClipId: sounds[1].id });
    expect(sounds[1].linkedClipId).toBe(pictures[1].id);
    expect(projectDuration(cut)).toBe(projectDuration(setClipRate(project, "id5", 2)));
  });
});

describe("copy, paste and delete", () => {
  it("pastes a pair so its earliest clip starts at the frame-rounded playhead, relinked", () => {
    const project = filmProject();
    const moved = dragClip(project, drag({ clipId: "id5", deltaSeconds: 1 }));
    const clipboard = selectedWithPartner(moved, "id5");
    const { project: pasted, firstId } = pasteClips(moved, clipboard, 6.01, ids());
    const copies = pasted.clips.slice(-2);
    expect(copies.map((c) => c.timelineStart)).toEqual([6, 6]);
    expect(copies[0].id).toBe(firstId);
    expect(copies[0].linkedClipId).toBe(copies[1].id);
    expect(copies[1].linkedClipId).toBe(copies[0].id);
    expect(deleteClip(pasted, copies[1].id).clips).toHaveLength(3);
  });
});

function drag(input: Partial<DragInput>): DragInput {
  return { mode: "move", clipId: "id5", deltaSeconds: 0, zoom: 100, snapping: true, playhead: 0, ...input };
}

describe("dragging", () => {
  it.each([
    ["moves by the frame-rounded delta", drag({ deltaSeconds: 1.011 }), 1, 1],
    ["snaps to the playhead within 9 pixels", drag({ deltaSeconds: 4.95, playhead: 5.03 }), 5.033333, 5.033333],
    ["snaps to another clip's end", drag({ deltaSeconds: 2.95, playhead: 3.03 }), 3, 3],
    ["does not snap beyond 9 pixels", drag({ deltaSeconds: 4.9, playhead: 5.0 }), 4.9, 4.9],
    ["does not snap with snapping off", drag({ deltaSeconds: 4.95, playhead: 5.03, snapping: false }), 4.966667, 4.966667],
    ["never moves before 0", drag({ deltaSeconds: -5 }), 0, 0],
  ])("%s", (_what, input, pictureStart, soundStart) => {
    const moved = dragClip(filmProject(), input);
    expect(clip(moved, "id5").timelineStart).toBeCloseTo(pictureStart, 5);
    expect(clip(moved, "id6").timelineStart).toBeCloseTo(soundStart, 5);
  });

  it("changes track only to an unlocked track of the same kind; a locked clip stays", () => {
    const project = filmProject();
    const [, a1, a2] = project.tracks;
    expect(clip(dragClip(project, drag({ clipId: "id6", targetTrackId: a2.id })), "id6").trackId).toBe(a2.id);
    expect(clip(dragClip(project, drag({ clipId: "id5", targetTrackId: a2.id })), "id5").trackId).toBe(project.tracks[0].id);
    const locked = { ...project, tracks: project.tracks.map((t) => (t.id === a1.id ? { ...t, locked: true } : t)) };
    expect(dragClip(locked, drag({ clipId: "id6", deltaSeconds: 2 }))).toBe(locked);
  });

  it.each([
    ["trim start by a second at double speed", "trimStart", 1, 2, { timelineStart: 1, sourceStart: 2, sourceEnd: 4 }],
    ["trim start keeps a frame", "trimStart", 10, 2, { timelineStart: 2 - 1 / 30, sourceStart: 4 - 2 / 30 }],
    ["trim start stops at the file's start", "trimStart", -3, 1, { timelineStart: 0, sourceStart: 0 }],
    ["trim end by a second", "trimEnd", -1, 1, { sourceEnd: 3 }],
    ["trim end keeps a frame", "trimEnd", -10, 1, { sourceEnd: 1 / 30 }],
    ["trim end stops at the file's length", "trimEnd", 3, 1, { sourceEnd: 4 }],
  ] as const)("%s", (_what, mode, deltaSeconds, rate, expected) => {
    const project = setClipRate(filmProject(), "id5", rate);
    const trimmed = dragClip(project, drag({ mode, deltaSeconds, snapping: false }));
    for (const id of ["id5", "id6"]) {
      for (const [key, value] of Object.entries(expected)) {
        expect(clip(trimmed, id)[key as keyof typeof expected], `${id} ${key}`).toBeCloseTo(value, 5);
      }
    }
  });
});

describe("speed", () => {
  it.each([
    [2, 2, 2],
    [0.5, 0.5, 8],
    [20, 8, 0.5],
    [0, 0.1, 40],
  ])("rate %s is held to %s and the clip lasts %s s", (rate, held, length) => {
    const sped = setClipRate(filmProject(), "id6", rate);
    expect(clip(sped, "id5").playbackRate).toBe(held);
    expect(clip(sped, "id6").playbackRate).toBe(held);
    expect(clipEnd(clip(sped, "id5"))).toBeCloseTo(length, 5);
    expect(sourceTimeAt(clip(sped, "id5"), 1)).toBeCloseTo(Math.min(4, held), 5);
  });
});

describe("canvas settings", () => {
  it("re-rounds every clip time and the playhead to the new frame rate", () => {
    const project = { ...filmProject() };
    project.clips = project.clips.map((c, i) => ({ ...c, timelineStart: 0.1 + i, sourceStart: 0.35, sourceEnd: 0.36 }));
    const { project: applied, playhead } = applyCanvasSettings(
      project,
      { width: 1919, height: 1080, frameRate: 25, fitMode: "cover" },
      1.01,
    );
    expect(playhead).toBe(1);
    expect(applied).toMatchObject({ width: 1920, frameRate: 25, fitMode: "cover" });
    for (const c of applied.clips) {
      for (const time of [c.timelineStart, c.sourceStart, c.sourceEnd]) expect(time * 25).toBeCloseTo(Math.round(time * 25), 6);
      expect(c.sourceEnd - c.sourceStart).toBeCloseTo(1 / 25, 6);
    }
    expect(applied.assets.every((a) => a.frameRate === 25)).toBe(true);
  });

  it.each([
    [{ width: 63, height: 100, frameRate: 30 }, [16, 9], "宽度和高度需要在 64–7680 像素之间。"],
    [{ width: 7680, height: 7681, frameRate: 30 }, [16, 9], "宽度和高度需要在 64–7680 像素之间。"],
    [{ width: 640, height: 360, frameRate: 121 }, [16, 9], "帧率需要在 1–120 fps 之间。"],
    [{ width: 640, height: 360, frameRate: 30 }, [0, 9], "自定义比例必须是大于 0 的数字。"],
    [{ width: 640, height: 360, frameRate: 30 }, [16, 9], null],
  ] as const)("%j with ratio %j", (settings, ratio, error) => {
    expect(canvasSettingsError({ ...settings, fitMode: "contain" }, [...ratio])).toBe(error);
  });

  it("keeps the locked ratio with even sides and reduces free ratios", () => {
    expect(lockedSide(1280, [16, 9], "width")).toBe(720);
    expect(lockedSide(1001, [16, 9], "height")).toBe(1780);
    expect(lockedSide(100, [1, 200], "width")).toBe(7680);
    expect(ratioOf(1920, 1080)).toEqual([16, 9]);
    expect(ratioOf(1080, 1350)).toEqual([4, 5]);
  });
});

describe("projects and export", () => {
  it("refuses to delete the only project; copies get new ids with links re-mapped", () => {
    const only = filmProject();
    expect(deleteProject([only], only.id)).toBe(KEEP_ONE_PROJECT);
    const copy = copyProject(only, () => "copy-" + Math.random(), NOW);
    expect(copy.name).toBe("未命名剪辑 副本");
    const picture = copy.clips[0];
    expect(picture.id).not.toBe(only.clips[0].id);
    expect(copy.clips.find((c) => c.id === picture.linkedClipId)?.linkedClipId).toBe(picture.id);
    expect(copy.tracks.map((t) => t.id)).toContain(picture.trackId);
    expect(deleteProject([only, copy], only.id)).toEqual([copy]);
  });

  it.each([
    ["neither destination", filmProject(), false, false, NO_DESTINATION],
    ["only audio clips", deleteClip(filmProject(), "id5"), true, true, NOTHING_TO_EXPORT],
    ["an empty timeline", newProject(ids(), NOW), true, false, NOTHING_TO_EXPORT],
    ["a film", filmProject(), false, true, null],
  ])("%s", (_what, project, toCanvas, toLocal, refusal) => {
    // Deleting the picture takes its linked sound too, so only the song is left.
    expect(exportRefusal(project, toCanvas, toLocal)).toBe(refusal);
  });
});

describe("history and time codes", () => {
  it("keeps the last 80 states; undo and redo swap and renew the time", () => {
    let history = EMPTY_HISTORY;
    const states = Array.from({ length: HISTORY_LIMIT + 5 }, (_, i) => ({ ...newProject(() => `p`, NOW), name: `s${i}` }));
    for (const state of states) history = recordChange(history, state);
    expect(history.undo).toHaveLength(HISTORY_LIMIT);
    expect(history.undo[0].name).toBe("s5");
    const current = { ...states[0], name: "now" };
    const undone = stepHistory(history, current, "undo", "later")!;
    expect(undone.project).toMatchObject({ name: `s${HISTORY_LIMIT + 4}`, updatedAt: "later" });
    const redone = stepHistory(undone.history, undone.project, "redo", "later2")!;
    expect(redone.project.name).toBe("now");
    expect(stepHistory(EMPTY_HISTORY, current, "undo", NOW)).toBeNull();
    expect(recordChange(undone.history, current).redo).toEqual([]);
  });

  it.each([
    [0, 30, "00:00:00:00"],
    [61.5, 30, "00:01:01:15"],
    [3725 + 24 / 25, 25, "01:02:05:24"],
  ])("%s s at %s fps is %s", (time, fps, text) => {
    expect(formatTimecode(time, fps)).toBe(text);
  });
});
