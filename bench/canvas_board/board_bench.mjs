// What the canvas benchmarks share: the boards they measure, a program signed in with those boards stored in its
// page storage, and frame times taken in the page while a real pointer drags.
import { after } from "node:test";
import { startFakePlatform } from "../../tests/fakes/platform/server.mjs";
import { hasPageState, inPageState, pageStateSnapshot } from "../../tests/e2e/page_state_hooks.mjs";
import { pageUi, waitFor } from "../../tests/e2e/page_ui.mjs";
import { platformAt, startDriver, startProgram } from "../../tests/e2e/webdriver.mjs";

const USER_ID = "user-bench";
const PASSWORD = "canvas bench password";
const STEPS = 90; // pointer moves per gesture, one every 16 ms

export const outputDir = process.env.VELMORA_BENCH_OUTPUT ?? process.env.VELMORA_E2E_OUTPUT ?? "/tmp/velmora-bench-output";

// A deterministic board: prompt, media and video output nodes in a grid, and links from prompts into outputs
// and from media into prompts (the kinds the board allows), none of them repeated.
export function board(id, name, nodeCount, linkCount) {
  const kinds = ["prompt", "media", "result"];
  const titles = { prompt: "提示词", media: "图像", result: "视频输出" };
  const now = "2026-01-01T00:00:00.000Z";
  const nodes = Array.from({ length: nodeCount }, (_, index) => {
    const kind = kinds[index % 3];
    return {
      id: `${id}-n${index}`, kind, board: "video", title: titles[kind],
      position: { x: (index % 40) * 460, y: Math.floor(index / 40) * 720 }, width: 400, height: 663, collapsed: true,
      createdAt: now,
      ...(kind === "prompt" ? { prompt: `第 ${index} 个提示词`, promptItems: [] } : {}),
      ...(kind === "media" ? { references: [] } : {}),
    };
  });
  const links = [];
  const seen = new Set();
  let seed = 7;
  const random = (limit) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % limit;
  };
  while (links.length < linkCount) {
    const prompt = random(Math.floor(nodeCount / 3)) * 3;
    const other = random(Math.floor(nodeCount / 3)) * 3;
    const [sourceId, targetId] = links.length % 2 === 0 ? [`${id}-n${prompt}`, `${id}-n${other + 2}`] : [`${id}-n${other + 1}`, `${id}-n${prompt}`];
    if (other + 2 >= nodeCount || seen.has(sourceId + ">" + targetId)) continue;
    seen.add(sourceId + ">" + targetId);
    links.push({ id: `${id}-l${links.length}`, sourceId, targetId, side: "left", mode: "wire" });
  }
  // The view leaves the top-left corner of the board empty, so a pan can start on the bare surface.
  return { id, name, nodes, links, groups: [], history: [], viewport: { x: 420, y: 320, zoom: 1 }, createdAt: now, updatedAt: now };
}

// What ends the programs the benchmarks started. The hook is registered as the module loads, at the top of the
// run: one registered inside the `before` hook that starts the program would belong to that hook and end the
// program as soon as the hook returned.
const endings = [];
after(async () => {
  for (const end of endings.splice(0)) await end();
});

// The program signed in, with `projects` in its page storage and the first one open on the canvas. The page
// reads its stored projects when it starts, so the program starts again once they are stored.
export async function startBench(projects) {
  const platform = await startFakePlatform({ users: [{ id: USER_ID, username: "bench", password: PASSWORD, email: "bench@example.com" }] });
  const driver = await startDriver(platformAt(platform));
  let page = await startProgram(driver);
  const signedIn = async () => {
    await waitFor("the page state container", () => hasPageState(page));
    await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID);
  };
  await waitFor("the page state container", () => hasPageState(page));
  const login = await inPageState(page, "login", { username: "bench", password: PASSWORD, remember: true });
  if (login.error) throw new Error(login.error);
  await signedIn();
  await pageUi(page).click("稍后在设置中配置");
  await page.execute(
    `localStorage.setItem("vl-infinite-canvas-projects", arguments[0]);
     localStorage.setItem("vl-infinite-canvas-active-project", arguments[1]);
     localStorage.setItem("vl-infinite-canvas-active-board", "video");`,
    [JSON.stringify(projects), projects[0].id],
  );
  await page.close();
  page = await startProgram(driver);
  await signedIn();
  const ui = pageUi(page);
  await ui.click("无限画布");
  endings.push(async () => {
    await page?.close().catch(() => undefined);
    await driver?.stop();
    await platform?.close();
  });
  return bench(page, ui);
}

function bench(page, ui) {
  // Opening a board of a thousand nodes keeps the page busy for a long while on a slow machine, longer than one
  // WebDriver call may take; a call that runs out of time while the page is busy is asked again.
  const whenFree = (what, check, timeoutMs = 240000) => waitFor(what, () => check().catch(() => false), timeoutMs);

  async function openProject(id) {
    // The canvas is a script of its own: its menu is there once the script has arrived.
    await whenFree("the canvas's project menu", () =>
      page.execute(
        `const menu = document.querySelector('[aria-label="项目"]');
         if (!menu) return false;
         if (!document.querySelector(".vl-canvas-projects__panel")) menu.click();
         return true;`,
      ),
    );
    await whenFree("the project entry", () =>
      page.execute(`const entry = document.querySelector('[data-project-id="${id}"] .vl-canvas-projects__entry'); if (!entry) return false; entry.click(); return true;`),
    );
    await whenFree("the project menu to close", () =>
      page.execute(`const menu = document.querySelector('[aria-label="项目"]'); if (!menu) return false; if (document.querySelector(".vl-canvas-projects__panel")) menu.click(); return true;`),
    );
    // The board draws only the nodes in view; its first node sits there.
    await whenFree("the board's first node", () => page.execute(`return document.querySelector('[data-node-id="${id}-n0"]') !== null;`));
    // Let the first layout and measuring settle.
    await page.executeAsync(`const done = arguments[0]; setTimeout(done, 1500);`);
  }

  // Frame-to-frame times in ms while `gesture` runs, pooled over the rounds.
  async function frameTimes(gesture, rounds) {
    const times = [];
    for (let round = 0; round < rounds; round++) {
      // Each round's loop stops at its own mark: a loop left from the round before would otherwise still be
      // waiting for its next frame when this one starts, and every frame would be counted twice.
      await page.execute(
        `const frames = [];
         const mark = {};
         window.__frames = frames;
         window.__frameLoop = mark;
         const tick = (time) => { if (window.__frameLoop !== mark) return; frames.push(time); requestAnimationFrame(tick); };
         requestAnimationFrame(tick);`,
      );
      await gesture(round);
      const frames = await page.execute(`window.__frameLoop = null; return window.__frames;`);
      for (let index = 1; index < frames.length; index++) times.push(frames[index] - frames[index - 1]);
    }
    return times;
  }

  async function pointerDrag(from, dx, dy) {
    const moves = Array.from({ length: STEPS }, (_, index) => ({
      type: "pointerMove", duration: 16, origin: "viewport",
      x: Math.round(from.x + (dx * (index + 1)) / STEPS), y: Math.round(from.y + (dy * (index + 1)) / STEPS),
    }));
    await page.performActions([
      {
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: from.x, y: from.y }, { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }],
      },
    ]);
    await page.releaseActions?.().catch(() => undefined);
  }

  return { page, ui, openProject, frameTimes, pointerDrag };
}

export const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
};

