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

test("an error on the sign-in screen leaves the sign-in button where it was", async () => {
  await ui.click("密码登录");
  const submitTop = () => page.execute(`return document.querySelector(".vl-gate-panel__submit").getBoundingClientRect().top;`);
  const before = await submitTop();
  await page.execute(
    `const set = (id, value) => {
       const field = document.getElementById(id);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, value);
       field.dispatchEvent(new Event("input", { bubbles: true }));
     };
     set("vl-sign-in-name", "lin");
     set("vl-sign-in-password", "not the password");`,
  );
  await page.execute(`document.querySelector(".vl-gate-panel__submit").click();`);
  await waitFor("the sign-in error", () => ui.exists(".vl-gate-panel .vl-form-error"));
  await saveScreenshot("sign-in-error");
  assert.equal(await submitTop(), before);
});

// Signed in with the user's own channel, so the settings page shows its integration tab; once per run. A
// dialog a failed test left open is closed first.
let workspace;
async function workspaceReady() {
  workspace ??= (async () => {
    const login = await inPageState(page, "login", { username: "lin", password: PASSWORD, remember: true });
    assert.equal(login.error, undefined);
    await waitFor("the signed-in user", async () => (await pageStateSnapshot(page))?.userId === USER_ID);
    // The onboarding's promise breaks between its words only.
    await waitFor("the onboarding", () => ui.exists(".vl-onboarding__promise h2"));
    const promiseLines = await page.execute(
      `const heading = document.querySelector(".vl-onboarding__promise h2");
       const text = heading.firstChild;
       const lineOf = (at) => { const range = document.createRange(); range.setStart(text, at); range.setEnd(text, at + 1); return Math.round(range.getBoundingClientRect().top); };
       const lines = [];
       for (const word of heading.textContent.split(" ")) {
         const start = heading.textContent.indexOf(word);
         lines.push(new Set([...word].map((_, i) => lineOf(start + i))).size);
       }
       return lines;`,
    );
    assert.deepEqual(promiseLines, [1, 1, 1], "a word of the promise is broken across lines");
    const theme = () => page.execute(`return document.documentElement.dataset.theme || "light";`);
    for (const [wanted, toggle] of [["dark", "切换到深色界面"], ["light", "切换到浅色界面"]]) {
      await ui.click(toggle);
      await waitFor(`the ${wanted} theme`, async () => (await theme()) === wanted, 30000);
      await afterRender();
      await saveScreenshot(`onboarding-${wanted}`);
    }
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

// The search fields whose placeholder does not fit into them.
const cutPlaceholders = () =>
  page.execute(
    `const measure = document.createElement("canvas").getContext("2d");
     return [...document.querySelectorAll(".vl-search input")].filter((field) => field.offsetParent !== null).flatMap((field) => {
       const style = getComputedStyle(field);
       measure.font = style.font;
       const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
       return measure.measureText(field.placeholder).width > room + 0.5 ? [field.placeholder] : [];
     });`,
  );

test("search fields show their whole placeholder", async () => {
  await workspaceReady();
  await page.setWindowRect(MIN_WINDOW);
  await ui.click("设置");
  await ui.click("API 整合");
  await waitFor("the model searches", () => ui.exists('.vl-search input[placeholder^="搜索要添加的模型"]'));
  assert.deepEqual(await cutPlaceholders(), []);
  await ui.click("作品库");
  await waitFor("the library search", () => ui.exists(".vl-library .vl-search input"));
  assert.deepEqual(await cutPlaceholders(), []);
  await ui.click("任务");
  await waitFor("the task search", () => ui.exists(".vl-search input"));
  assert.deepEqual(await cutPlaceholders(), []);
});

test("a notice over the create page's model select lets it be reached", async () => {
  await workspaceReady();
  await page.setWindowRect({ width: 1280, height: 800 });
  await ui.click("视频创作");
  const select = 'select.vl-select[aria-label="模型"]';
  await waitFor("the model select", () => ui.exists(select));
  // What a press at the middle of the select reaches.
  const reached = () =>
    page.execute(
      `const box = document.querySelector(arguments[0]).getBoundingClientRect();
       const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return hit.closest(".vl-toast") ? "toast" : hit.closest(arguments[0]) ? "select" : hit.tagName.toLowerCase() + "." + hit.className;`,
      [select],
    );
  // Photographed in both themes once the card has slid in.
  const theme = () => page.execute(`return document.documentElement.dataset.theme || "light";`);
  for (const [wanted, toggle] of [["dark", "切换到深色界面"], ["light", "切换到浅色界面"]]) {
    if ((await theme()) !== wanted) await ui.click(toggle);
    await waitFor(`the ${wanted} theme`, async () => (await theme()) === wanted);
    await inPageState(page, "notify", "success", "服务配置已保存", "可以开始创作了。");
    await waitFor("the notice", () => ui.exists(".vl-toast"));
    await page.executeAsync(`const done = arguments[0]; setTimeout(done, 400);`);
    await saveScreenshot(`create-page-notice-${wanted}`);
  }
  // Between and below the cards the layer lets presses through.
  const through = await page.execute(
    `const stack = document.querySelector(".vl-toast-viewport").getBoundingClientRect();
     const card = document.querySelector(".vl-toast").getBoundingClientRect();
     const hit = document.elementFromPoint(stack.left + 20, card.bottom + 4);
     return !hit.closest(".vl-toast-viewport");`,
  );
  assert.equal(through, true);
  // A click on a card puts it away at once, long before its five seconds are up.
  while (await ui.exists(".vl-toast")) {
    const count = await page.execute(`return document.querySelectorAll(".vl-toast").length;`);
    await ui.pointerClick(".vl-toast__title");
    await waitFor("the notice put away", async () => (await page.execute(`return document.querySelectorAll(".vl-toast").length;`)) < count, 1500);
  }
  assert.equal(await reached(), "select");
});
