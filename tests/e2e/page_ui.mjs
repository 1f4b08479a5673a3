// Acting on the page the way a user does, through WebDriver scripts: buttons found by what they say, fields by
// their label, and waiting for what the page shows.
import { execFileSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

// The drag source that drops files onto the window from outside it, as a file manager does (drop_files.c).
const dropHelper = process.env.VELMORA_DROP_FILES;
export const dropSkip = dropHelper ? false : "the drop helper is not built";

// Drops the files onto the middle of the element: a real drag from another window onto the program's window.
export async function dropFilesOnto(page, selector, ...files) {
  const [x, y] = await page.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(window.screenX + box.left + box.width / 2), Math.round(window.screenY + box.top + box.height / 2)];`,
    [selector],
  );
  execFileSync(dropHelper, [String(x), String(y), ...files], { stdio: "inherit", timeout: 30000 });
}

// Script bodies that find an element; run inside an arrow function, they read the script's own `arguments`:
// the name or label first, then a scope selector or null.
const FIND_BUTTON = `
  const [name, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  if (!root) return null;
  const said = (el) => [el.getAttribute("aria-label"), el.title, el.textContent.trim(),
                        el.querySelector("strong") && el.querySelector("strong").textContent.trim()];
  return [...root.querySelectorAll("button, [role=button], [role=tab]")]
    .find((el) => !el.disabled && said(el).includes(name)) || null;`;

const FIND_FIELD = `
  const [label, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  if (!root) return null;
  const controls = "input, textarea, select";
  const byLabel = [...root.querySelectorAll("label")].find((l) => {
    const caption = l.querySelector("span");
    return caption && caption.textContent.trim() === label;
  });
  if (byLabel && byLabel.querySelector(controls)) return byLabel.querySelector(controls);
  return [...root.querySelectorAll(controls)].find((el) => el.getAttribute("aria-label") === label) || null;`;

export async function waitFor(what, check, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Right after a sign-in the page files the managed channel's defaults into the stored settings; a save built on
// settings read before that lands is refused with "默认渠道不可删除。". The page's own catalogue and template saves
// also write the settings it holds, so a save made behind its back can be overwritten a moment later. So the edit
// is applied to freshly read settings until a save is accepted and still stands a second later; any other refusal
// fails at once.
export async function saveSettingsAfterSignIn(page, accountId, edit, timeoutMs = 30000) {
  return waitFor("the settings saved", async () => {
    const { resolved: bundle } = await page.invoke("bootstrap_app", {});
    const answer = await page.invoke("save_settings", { settings: edit(structuredClone(bundle.settings)), expectedAccountId: accountId });
    if (!("resolved" in answer)) {
      if (!JSON.stringify(answer).includes("默认渠道不可删除。")) throw new Error(`save_settings was refused: ${JSON.stringify(answer)}`);
      return undefined;
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const { resolved: after } = await page.invoke("bootstrap_app", {});
    return JSON.stringify(after.settings) === JSON.stringify(answer.resolved) ? answer.resolved : undefined;
  }, timeoutMs);
}

// A service the user added in the settings, and a model record of it as the model library keeps it.
export const ownService = (id, name, baseUrl, protocol) => ({ id, name, baseUrl, protocol, builtin: false, keyConfigured: false });
export const modelRecord = (category, serviceId, modelId, capabilities) => ({
  id: `${category}:${serviceId}:${modelId}`, serviceKind: category === "text" ? "chat" : category, serviceId, modelId,
  name: modelId, category, capabilities, source: "manual", protocol: null, protocolExplicit: false, pointsCost: null,
});

export function pageUi(page) {
  const ui = {
    // Clicks an enabled button that says `name` (its label, title or text), waiting for it to be there.
    click: (name, scope = null) =>
      waitFor(`the button "${name}"`, () =>
        page.execute(`const el = (() => { ${FIND_BUTTON} })(); if (!el) return false; el.click(); return true;`, [name, scope]),
      ),

    // Types a value into the field with that label as React notices typing.
    fill: (label, value, scope = null) =>
      waitFor(`the field "${label}"`, () =>
        page.execute(
          `const el = (() => { ${FIND_FIELD} })();
           if (!el) return false;
           const proto = Object.getPrototypeOf(el);
           Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[2]);
           el.dispatchEvent(new Event(el.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
           return true;`,
          [label, scope, value],
        ),
      ),

    // Clicks the checkbox or radio labelled `name` (its aria-label or the text beside it).
    check: (name, scope = null) =>
      waitFor(`the choice "${name}"`, () =>
        page.execute(
          `const [name, scope] = arguments;
           const root = scope ? document.querySelector(scope) : document;
           if (!root) return false;
           const box = [...root.querySelectorAll("input[type=checkbox], input[type=radio]")].find((el) =>
             el.getAttribute("aria-label") === name || (el.closest("label") && el.closest("label").textContent.trim() === name));
           if (!box || box.disabled) return false;
           box.click();
           return true;`,
          [name, scope],
        ),
      ),

    // The centre of the element in the window's coordinates, waiting for it to be there.
    centreOf: (selector) =>
      waitFor(`the element ${selector}`, () =>
        page.execute(
          `const el = document.querySelector(arguments[0]);
           if (!el) return null;
           const box = el.getBoundingClientRect();
           return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
          [selector],
        ),
      ),

    // A real mouse press at the first window point, moved through the others and released at the last: strokes,
    // lassos and drags as a user makes them.
    pointerDrag: (points) => {
      const [first, ...rest] = points;
      return page.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: "viewport", x: first.x, y: first.y },
            { type: "pointerDown", button: 0 },
            ...rest.map((point) => ({ type: "pointerMove", duration: 30, origin: "viewport", x: point.x, y: point.y })),
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
    },

    // A real mouse click at the centre of the element: whatever the window draws on top there gets it, as it
    // would for a user.
    pointerClick: async (selector) => ui.pointerDrag([await ui.centreOf(selector)]),

    // The top bar's switch to the user's own services. Right after a sign-in the account's settings may still be
    // loading and the switch then finds no service of the user's own, so it is asked again until the stored
    // settings say so.
    chooseOwnChannel: () =>
      waitFor("the custom provider mode", async () => {
        const { resolved } = await page.invoke("bootstrap_app", {});
        if (resolved?.settings.providerMode === "custom") return true;
        await ui.click("使用自己配置的 API 渠道");
        await sleep(1000);
        return false;
      }, 30000),

    text: (selector) =>
      page.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, [selector]),

    value: (selector) => page.execute(`const el = document.querySelector(arguments[0]); return el ? el.value : null;`, [selector]),

    exists: (selector) => page.execute(`return document.querySelector(arguments[0]) !== null;`, [selector]),

    waitForText: (selector, expected, timeoutMs) =>
      waitFor(`"${expected}" in ${selector}`, async () => {
        const text = await ui.text(selector);
        return text !== null && (expected instanceof RegExp ? expected.test(text) : text.includes(expected)) ? text : undefined;
      }, timeoutMs),
  };
  return ui;
}
