// How the page looks and takes a user's input in the real window against the fake platform: a pasted e-mail
// code keeps its digits, the corner × of a dialog closes it at its centre, the settings page fits the smallest
// window, the active filter chip stands out, and select fields are drawn like the other fields in both themes.
// Screenshots of the settings page at the smallest window size go to e2e-output.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { hasPageState, inPageState, pageStateSnapshot } from "./page_state_hooks.mjs";
import { pageUi, waitFor } from "./page_ui.mjs";
import { platformAt, startDriver, startProgram } from "./webdriver.mjs";
import { saveWindowScreenshot } from "./program_session.mjs";


const USER_ID = "user-lin";
const PASSWORD = "look e2e password";
// The smallest window the program allows.
const MIN_WINDOW = { width: 1120, height: 720 };

let platform;
let driver;
let page;
let ui;

const afterRender = () =>
  page.executeAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

const saveScreenshot = (name) => saveWindowScreenshot(page, name);

before(async () => {
  platform = await startFakePlatform({
    users: [{ id: USER_ID, username: "lin", password: PASSWORD, email: "lin@example.com" }],
  });
  driver = await startDriver(platformAt(platform));
  page = await startProgram(driver);
  ui = pageUi(page);
  await waitFor("the page state container", () => hasPageState(page));
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
});

test("a code pasted with spaces into the e-mail code field keeps its six digits", async () => {
  await waitFor("the sign-in screen", () => ui.exists("[data-gate=signIn]"));
  await ui.click("邮箱验证码");
  // Inserted through the editor as a paste is, so the browser's own length rules apply to it.
  const value = await page.execute(
    `const field = document.getElementById("vl-sign-in-code");
     field.focus();
     document.execCommand("insertText", false, "12 34 56");
     return field.value;`,
  );
  assert.equal(value, "123456");
});

// Signed in with the user's own channel, so the settings page shows its integration tab; once per run. A
// dialog a failed test left open is closed first.
let workspace;
async function workspaceReady() {
  workspace ??= (async () => {
    const login = await inPageState(page, "login", { username: "lin", password: PASSWORD, remember: true });
    assert.equal(login.error, undefined);
    await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID);
    await ui.click("稍后在设置中配置");
    await ui.chooseOwnChannel();
  })();
  await workspace;
  await page.execute(`document.querySelector(".vl-modal__close")?.click();`);
}

test("the corner × closes the profile and the provider dialog when clicked at its centre", async () => {
  await workspaceReady();
  await page.execute(`document.querySelector(".vl-account__trigger").click();`);
  await ui.click("账户资料");
  await waitFor("the profile dialog", () => ui.exists('[role=dialog][aria-label="账户资料"]'));
  await ui.pointerClick('[aria-label="关闭账户资料"]');
  await waitFor("the profile dialog to close", async () => !(await ui.exists('[role=dialog][aria-label="账户资料"]')), 5000);

  await ui.click("设置");
  await ui.click("API 整合");
  await ui.click("添加供应商");
  await waitFor("the provider dialog", () => ui.exists(".vl-provider-dialog"));
  await ui.pointerClick('[aria-label="关闭供应商配置"]');
  await waitFor("the provider dialog to close", async () => !(await ui.exists(".vl-provider-dialog")), 5000);
});

test("the settings page fits the smallest window without sideways scrolling", async () => {
  await workspaceReady();
  await page.setWindowRect(MIN_WINDOW);
  await ui.click("设置");
  const measured = [];
  // Each view is photographed first and judged afterwards, so a failure still leaves every picture.
  for (const [tab, category, name] of [
    ["API 整合", null, "settings-integration"],
    ["模板库", "图片处理预置", "settings-template-presets"],
    ["模板库", "视频提示词优化", "settings-template-list"],
  ]) {
    await ui.click(tab);
    if (category) await ui.click(category, '[aria-label="模板分类"]');
    await afterRender();
    await saveScreenshot(`${name}-${MIN_WINDOW.width}x${MIN_WINDOW.height}`);
    const widths = await page.execute(
      `const root = document.documentElement;
       // What sticks out at the right of the window, and the containers that scroll sideways inside it.
       const scrollsSideways = (el) =>
         !["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName) &&
         ["auto", "scroll"].includes(getComputedStyle(el).overflowX) && el.scrollWidth > el.clientWidth + 1;
       const wide = [...document.querySelectorAll("body *")]
         .filter((el) => el.getBoundingClientRect().right > root.clientWidth + 0.5 || scrollsSideways(el))
         .slice(0, 5)
         .map((el) => el.tagName.toLowerCase() + "." + [...el.classList].join("."));
       return { scroll: root.scrollWidth, client: root.clientWidth, wide };`,
    );
    measured.push({ name, ...widths });
  }
  for (const { name, scroll, client, wide } of measured) {
    assert.ok(client <= MIN_WINDOW.width, `${name}: the window is ${client} wide`);
    assert.ok(scroll <= client, `${name}: the page is ${scroll} wide in a window ${client} wide`);
    assert.deepEqual(wide, [], `${name} sticks out`);
  }
});

// The computed background and border of the chips of a filter row.
const chipLooks = (selector) =>
  page.execute(
    `return [...document.querySelectorAll(arguments[0])].map((chip) => {
       const style = getComputedStyle(chip);
       return { active: chip.classList.contains("vl-chip--active"), look: style.backgroundColor + " " + style.borderColor };
     });`,
    [selector],
  );

test("the active filter chip looks unlike the others", async () => {
  await workspaceReady();
  for (const [place, selector] of [
    ["任务", ".vl-tasks__filters .vl-chip"],
    ["设置", '[aria-label="模型分类"] .vl-chip'],
  ]) {
    await ui.click(place);
    if (place === "设置") await ui.click("API 整合");
    const chips = await waitFor(`the chips ${selector}`, async () => {
      const found = await chipLooks(selector);
      return found.length > 1 ? found : undefined;
    });
    const active = chips.filter((chip) => chip.active);
    const others = new Set(chips.filter((chip) => !chip.active).map((chip) => chip.look));
    assert.equal(active.length, 1, selector);
    assert.ok(!others.has(active[0].look), `${selector}: the active chip looks like another: ${active[0].look}`);
  }
});

test("select fields are drawn like the text fields in the light and the dark theme", async () => {
  await workspaceReady();
  await ui.click("设置");
  await ui.click("API 整合");
  for (const theme of ["light", "dark"]) {
    const toggle = theme === "dark" ? "切换到深色界面" : null;
    if (toggle) await ui.click(toggle);
    await waitFor(`the ${theme} theme`, async () =>
      (await page.execute(`return document.documentElement.dataset.theme || "light";`)) === theme,
    );
    await afterRender();
    // Each select against a text field put beside it for the comparison.
    const looks = await page.execute(
      `const keys = ["appearance", "backgroundColor", "borderTopColor", "borderTopWidth", "borderTopLeftRadius", "color"];
       const pick = (el) => Object.fromEntries(keys.map((key) => [key, getComputedStyle(el)[key]]));
       return [...document.querySelectorAll("select.vl-select")].map((select) => {
         const field = document.createElement("input");
         field.className = "vl-input";
         select.parentElement.append(field);
         const look = { select: pick(select), field: pick(field) };
         field.remove();
         return look;
       });`,
    );
    assert.ok(looks.length > 0, "the integration tab shows no select");
    for (const { select, field } of looks) {
      assert.deepEqual(select, { ...field, appearance: "none" }, theme);
    }
    if (theme === "dark") await saveScreenshot("settings-integration-dark");
  }
});
