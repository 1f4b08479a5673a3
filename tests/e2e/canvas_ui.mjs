// Acting on the canvas board as a user does: real pointer drags between elements, node counts, and screenshots
// taken once the page has drawn its last change.
import { pageUi, waitFor } from "./page_ui.mjs";
import { saveWindowScreenshot } from "./program_session.mjs";

export function canvasUi(page) {
  const centreOf = pageUi(page).centreOf;

  // A real pointer drag, in small steps so the board sees a drag rather than a click; to another element, or by
  // an offset {dx, dy}.
  const drag = async (fromSelector, toSelector) => {
    const from = await centreOf(fromSelector);
    const to = typeof toSelector === "string" ? await centreOf(toSelector) : { x: from.x + toSelector.dx, y: from.y + toSelector.dy };
    const steps = Array.from({ length: 10 }, (_, index) => ({
      type: "pointerMove",
      duration: 40,
      origin: "viewport",
      x: Math.round(from.x + ((to.x - from.x) * (index + 1)) / 10),
      y: Math.round(from.y + ((to.y - from.y) * (index + 1)) / 10),
    }));
    await page.performActions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: from.x, y: from.y }, { type: "pointerDown", button: 0 }, ...steps, { type: "pointerUp", button: 0 }],
      },
    ]);
    await page.releaseActions?.().catch(() => undefined);
  };

  const nodeCount = (kind) => page.execute(`return document.querySelectorAll('[data-node-kind="${kind}"]').length;`);

  // A node that lies over another (a node placed by hand or pasted there) is dragged aside until the board shows
  // it moved (a busy machine may take a short drag for a click); a node that covers none is left where it is.
  const moveAside = async (selector) => {
    const covers = await page.execute(
      `const own = document.querySelector(arguments[0]).closest(".react-flow__node");
       const box = own.getBoundingClientRect();
       return [...document.querySelectorAll(".react-flow__node")].filter((node) => node !== own).some((node) => {
         const other = node.getBoundingClientRect();
         return box.left < other.right && other.left < box.right && box.top < other.bottom && other.top < box.bottom;
       });`,
      [selector],
    );
    if (!covers) return;
    const left = () => page.execute(`return document.querySelector(arguments[0]).getBoundingClientRect().left;`, [selector]);
    const before = await left();
    await waitFor("the node moved aside", async () => {
      // A step that would set the node's side against another node's facing side would dock the two.
      const dx = await page.execute(
        `const own = document.querySelector(arguments[0]).closest(".react-flow__node");
         const box = own.getBoundingClientRect();
         const others = [...document.querySelectorAll(".react-flow__node")].filter((node) => node !== own).map((node) => node.getBoundingClientRect());
         const lands = (dx) => others.some((other) => Math.abs(box.left + dx - other.right) < 80 || Math.abs(other.left - box.right - dx) < 80);
         return [480, 640, 320].find((dx) => !lands(dx)) ?? 480;`,
        [selector],
      );
      await drag(`${selector} .vl-board-node__title`, { dx, dy: 0 });
      return (await left()) > before + 100;
    });
  };

  const saveScreenshot = (name) => saveWindowScreenshot(page, name);

  // Selects the first node by its title bar, Ctrl-clicks each other one into the selection and presses Ctrl+G,
  // until `grouped` says the board made the group (a busy machine may miss a click).
  const groupNodes = ([first, ...others], grouped) => {
    const CONTROL = "\uE009";
    return waitFor("the group", async () => {
      await pageUi(page).pointerClick(`${first} .vl-board-node__title`);
      const clicks = [];
      for (const other of others) {
        const at = await centreOf(`${other} .vl-board-node__title`);
        clicks.push({ type: "pointerMove", duration: 0, origin: "viewport", x: at.x, y: at.y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
      }
      const pauses = clicks.map(() => ({ type: "pause", duration: 0 }));
      await page.performActions([
        { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CONTROL }, ...pauses, { type: "keyDown", value: "g" }, { type: "keyUp", value: "g" }, { type: "keyUp", value: CONTROL }] },
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: clicks },
      ]);
      await page.releaseActions?.().catch(() => undefined);
      return grouped();
    });
  };

  // Draws a link from one node's right handle to another's left handle until the board shows `links` links.
  const link = (from, to, links) =>
    waitFor("the link", async () => {
      await drag(`${from} .react-flow__handle-right`, `${to} .react-flow__handle-left`);
      return (await page.execute(`return document.querySelectorAll(".react-flow__edge").length;`)) === links;
    }).catch(async (failure) => {
      await saveScreenshot("canvas-link-failure");
      // What the board held when the link would not come, to tell a lost node from a missed handle.
      failure.message += " " + (await page.execute(`const list = JSON.parse(localStorage.getItem("vl-infinite-canvas-projects") || "[]"); const id = localStorage.getItem("vl-infinite-canvas-active-project"); const p = list.find((x) => x.id === id); return JSON.stringify({ dom: document.querySelectorAll(".react-flow__node").length, nodes: p && p.nodes.map((n) => [n.kind, n.board, Math.round(n.position.x), Math.round(n.position.y)]), viewport: p && p.viewport, links: p && p.links.length, box: document.querySelector(".vl-canvas__surface").getBoundingClientRect() });`));
      throw failure;
    });

  return { centreOf, drag, nodeCount, moveAside, saveScreenshot, groupNodes, link };
}
