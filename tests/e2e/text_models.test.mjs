// The text models through the page's bridge in the real window: a prompt is optimised by the fake chat service
// with the user's own key, and a web search goes through the platform's relay with the session's token; each
// credential is seen only by its own party.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakePlatform } from "../fakes/platform/server.mjs";
import { saveSettingsAfterSignIn } from "./page_ui.mjs";
import { platformAt, startDriver } from "./webdriver.mjs";
import { programSession } from "./program_session.mjs";
import { fakeServicesBinary, startFakeModelServices } from "./fake_model_services.mjs";

const skip = fakeServicesBinary ? false : "the fake model services are not built";

const USER_ID = "user-lan";
const PASSWORD = "text e2e password";
const KEY = "sk-e2e-chat-0123456789abcdef";
const SERVICE_ID = "e2e-chat";
const OPTIMISED = "黄昏的海边，镜头缓慢推进，海浪拍岸。";

let platform;
let services;
let driver;
let page;
let session;

const program = programSession(() => driver);
const { resolved } = program;

before(async () => {
  if (skip) return;
  platform = await startFakePlatform({ users: [{ id: USER_ID, username: "lan", password: PASSWORD }] });
  services = await startFakeModelServices(KEY);
  driver = await startDriver(platformAt(platform));
  ({ page } = await program.start());
  await program.signIn({ username: "lan", password: PASSWORD, userId: USER_ID });
  session = [...platform.state.accounts.sessions.values()].find((opened) => opened.userId === USER_ID);

  await saveSettingsAfterSignIn(page, USER_ID, (settings) => {
    settings.providerMode = "custom";
    settings.promptApiServices.push(
      { id: SERVICE_ID, name: "E2E 对话", baseUrl: services.url + "/v1", protocol: "openai-chat", builtin: false, keyConfigured: false },
    );
    settings.activePromptApiServiceId = SERVICE_ID;
    settings.openAiModel = "gpt-4o-mini";
    return settings;
  });
  assert.equal(await resolved("store_service_secret", { serviceId: SERVICE_ID, value: KEY, expectedAccountId: USER_ID }), true);
  await fetch(services.url + "/__fake/state", { method: "POST", body: JSON.stringify({ chatAnswer: OPTIMISED }) });
});

after(async () => {
  await page?.close().catch(() => undefined);
  await driver?.stop();
  await platform?.close();
  services?.stop();
});

test("the page's bridge optimises a prompt with the fake chat service", { skip }, async () => {
  const { settings } = await resolved("bootstrap_app");
  // The arguments exactly as the page's optimizePrompt wrapper sends them.
  const optimised = await resolved("optimize_prompt", {
    prompt: "海边的日落",
    templateContent: "请把下面的描述改写得更有画面感：{{prompt}}",
    templateName: "通用",
    settings,
    optimizationKind: "video",
  });
  assert.equal(optimised, OPTIMISED);

  const requests = await (await fetch(services.url + "/__fake/requests")).json();
  const chats = requests.filter((request) => request.target === "/v1/chat/completions");
  assert.equal(chats.length, 1);
  const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name)?.[1];
  assert.equal(header(chats[0], "authorization"), `Bearer ${KEY}`);
  assert.match(chats[0].body, /请把下面的描述改写得更有画面感：海边的日落/);
  assert.ok(!JSON.stringify(requests).includes(session.accessToken), "the session token reached the model services");
});

test("a web search without a search service goes through the platform relay", { skip }, async () => {
  assert.deepEqual(await resolved("search_felo", { query: "  保温杯 卖点 " }), {
    answer: "联网检索结果：保温杯 卖点",
    queryAnalysis: ["保温杯 卖点"],
  });
  const relayed = platform.state.requests.filter((request) => request.path === "/v1/felo/search");
  assert.equal(relayed.length, 1);
  assert.equal(relayed[0].headers.authorization, `Bearer ${session.accessToken}`);
  assert.ok(!JSON.stringify(platform.state.requests).includes(KEY), "the service key reached the platform");
});
