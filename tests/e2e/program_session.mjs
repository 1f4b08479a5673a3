// One run of the program as the suites drive it: started and loaded, commands called through the page's bridge,
// its page state and toasts, and screenshots into the e2e output folder. A suite keeps one session and starts it
// again to restart the program; `page` and `ui` always belong to the run that is open.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hasPageState, inPageState, pageStateSnapshot } from "./page_state_hooks.mjs";
import { pageUi, waitFor } from "./page_ui.mjs";
import { startProgram } from "./webdriver.mjs";

export const outputDir = process.env.VELMORA_E2E_OUTPUT ?? join(tmpdir(), "velmora-e2e-output");

// Saves what the window shows as <name>.png; the window shows what the last event changed only after the page has
// drawn it, so two frames pass first.
export async function saveWindowScreenshot(page, name) {
  await page.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  const png = Buffer.from(await page.screenshot(), "base64");
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
  mkdirSync(outputDir, { recursive: true });
  writeFileSync(join(outputDir, name + ".png"), png);
}

// `driverOf` answers the suite's driver, which exists only once its `before` has run.
export function programSession(driverOf) {
  const session = {
    page: undefined,
    ui: undefined,
    // Starts the program and, unless only the open window is wanted, waits until the page has loaded what it keeps.
    async start({ until = "loaded" } = {}) {
      session.page = await startProgram(driverOf());
      session.ui = pageUi(session.page);
      if (until === "opened") return session;
      await waitFor("the page state container", () => hasPageState(session.page));
      await waitFor("the first load", async () => {
        const state = await session.snapshot();
        return state.ready && !state.loading;
      });
      return session;
    },
    // Leaves the canvas so its projects are saved, waits until the stored projects pass `saved`, then starts the
    // program again and opens the canvas's video board.
    async restartIntoCanvas({ userId, saved }) {
      await session.ui.click("任务");
      await waitFor("the saved project", async () => saved(await session.resolved("load_canvas_projects")), 30000);
      await session.page.close();
      await session.start();
      await waitFor("the restored session", async () => (await session.snapshot())?.userId === userId);
      await session.ui.click("无限画布");
      await session.ui.click("视频", ".vl-canvas__boards");
      return session;
    },
    // Signs in through the page as the user does, remembered, and waits until the page shows the account.
    async signIn({ username, password, userId }) {
      const login = await inPageState(session.page, "login", { username, password, remember: true });
      assert.equal(login.error, undefined);
      await waitFor("the signed-in user", async () => (await session.snapshot())?.userId === userId);
    },
    // A command's answer; a refusal fails the test with what the page received.
    async resolved(cmd, args = {}) {
      const answer = await session.page.invoke(cmd, args);
      assert.ok("resolved" in answer, `${cmd} was refused: ${JSON.stringify(answer)}`);
      return answer.resolved;
    },
    snapshot: () => pageStateSnapshot(session.page),
    // The toasts shown so far as "tone|title|message".
    toasts: async () => (await session.snapshot()).toasts.map((toast) => `${toast.tone}|${toast.title}|${toast.message}`),
    lastToast: async () => (await session.snapshot()).toasts.at(-1),
    screenshot: (name) => saveWindowScreenshot(session.page, name),
    // <name>-light.png and <name>-dark.png of what the window shows now; the window is left in the light theme.
    async screenshotBothThemes(name) {
      const theme = () => session.page.execute(`return document.documentElement.dataset.theme || "light";`);
      // A theme save can wait behind a keychain call that is slow to answer; that is not what is photographed.
      const toggleFree = () =>
        waitFor("the theme toggle free", () => session.page.execute(`return [...document.querySelectorAll(".vl-topbar__icon-button")].some((b) => /切换到.色界面/.test(b.title) && !b.disabled);`), 60000);
      for (const [wanted, toggle] of [["light", "切换到浅色界面"], ["dark", "切换到深色界面"]]) {
        await toggleFree();
        if ((await theme()) !== wanted) await session.ui.click(toggle);
        await waitFor(`the ${wanted} theme`, async () => (await theme()) === wanted, 60000);
        await saveWindowScreenshot(session.page, `${name}-${wanted}`);
      }
      await toggleFree();
      await session.ui.click("切换到浅色界面");
      await waitFor("the light theme", async () => (await theme()) === "light", 60000);
    },
  };
  return session;
}
