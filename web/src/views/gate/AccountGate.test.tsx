// The gate and its screens in the real page state container over a fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { PlatformApiError } from "../../platform/errors";
import { profile, settingsWith } from "../../state/settings/testing/fixtures";
import { testSession, testUser } from "../../state/testing/testEnvironment";
import { buttonNamed, click, renderPage, typeInto, type RenderedPage } from "../settings/testing/renderPage";
import { AccountGate } from "./AccountGate";
import { OnboardingDialog } from "./OnboardingDialog";
import type { PlatformSession, PlatformUser } from "../../bridge/platformRecords";
import { deferred } from "../../state/testing/deferred";
import { RECONNECTING_NOTICE } from "./OfflineView";

const input = (page: RenderedPage, id: string) => page.container.querySelector<HTMLInputElement>("#" + id)!;
const checkboxes = (page: RenderedPage) => [...page.container.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];

function verifiedSession(userId: string): PlatformSession {
  return { ...testSession(userId), user: testUser(userId, { emailVerified: true }) };
}

let page: RenderedPage | undefined;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.stubEnv("VITE_PLATFORM_BASE_URL", "http://127.0.0.1:9");
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  vi.unstubAllEnvs();
});

describe("the sign-in screen", () => {
  it("opens with the remembered login, empties the password for registering and brings it back", async () => {
    page = await renderPage(
      <AccountGate>
        <p>workspace</p>
      </AccountGate>,
      { session: null, commands: { load_remembered_platform_login: () => ({ username: "alice", password: "secret-123" }) } },
    );
    await page.flush();
    expect(input(page, "vl-sign-in-name").value).toBe("alice");
    expect(input(page, "vl-sign-in-password").value).toBe("secret-123");
    expect(checkboxes(page).map((box) => box.checked)).toEqual([true, true]);

    await click(buttonNamed(page.container, "注册"));
    expect(input(page, "vl-sign-in-password").value).toBe("");
    await click(buttonNamed(page.container, "登录"));
    expect(input(page, "vl-sign-in-password").value).toBe("secret-123");
  });

  it("a failed sign-in keeps the form with its error line; a good one lets the workspace show", async () => {
    let answer: () => Promise<PlatformSession> = async () => {
      throw new PlatformApiError("用户名或密码错误", 401, "INVALID_CREDENTIALS");
    };
    page = await renderPage(
      <AccountGate>
        <p className="workspace">workspace</p>
      </AccountGate>,
      { session: null, commands: { load_remembered_platform_login: () => null }, platform: { signInWithPassword: () => answer() } },
    );
    await typeInto(input(page, "vl-sign-in-name"), "bob");
    await typeInto(input(page, "vl-sign-in-password"), "wrong-password");
    const form = page.container.querySelector("form")!;
    await act(async () => form.requestSubmit());
    await page.flush();
    expect(page.container.querySelector("[role=alert]")?.textContent).toBe("用户名或密码错误");
    expect(input(page, "vl-sign-in-name").value).toBe("bob");

    answer = async () => verifiedSession("bob");
    await act(async () => form.requestSubmit());
    await page.flush();
    expect(page.container.querySelector(".workspace")).not.toBeNull();
  });

  it("drops letters from the code and keeps six digits of a pasted code", async () => {
    page = await renderPage(<AccountGate>{null}</AccountGate>, { session: null, commands: { load_remembered_platform_login: () => null } });
    await click(buttonNamed(page.container, "邮箱验证码"));
    await typeInto(input(page, "vl-sign-in-code"), "12ab345678");
    expect(input(page, "vl-sign-in-code").value).toBe("123456");
  });
});

describe("the binding step", () => {
  it("can be put off for this run by this user only", async () => {
    page = await renderPage(
      <AccountGate>
        <p className="workspace">workspace</p>
      </AccountGate>,
      { session: { ...testSession("u1"), user: testUser("u1", { emailVerified: false }) } },
    );
    expect(page.container.textContent).toContain("绑定安全邮箱");
    expect(page.container.textContent).toContain("账号“u1”尚未绑定邮箱。");
    await click(buttonNamed(page.container, "本次稍后绑定"));
    expect(page.container.querySelector(".workspace")).not.toBeNull();
    expect(sessionStorage.getItem("vl-email-binding-skipped")).toBe("u1");
  });
});

describe("the offline view", () => {
  it("says that it is reconnecting and what the attempt met, and gives way once the platform answers", async () => {
    const unreachable = () => Promise.reject(new Error("无法连接 Velmora 账号服务。"));
    let answer = { promise: unreachable() as Promise<PlatformUser> };
    answer.promise.catch(() => undefined);
    page = await renderPage(
      <AccountGate>
        <p className="workspace">workspace</p>
      </AccountGate>,
      {
        session: verifiedSession("u1"),
        commands: { load_canvas_projects: () => [] },
        platform: { fetchCurrentUser: () => answer.promise },
      },
    );
    // The restore and two heartbeats meet an unreachable platform: the connection counts as offline.
    for (let beat = 0; beat < 2; beat += 1) await page.harness.actions.refreshAccount().catch(() => undefined);
    await page.flush();
    expect(page.container.textContent).toContain("离线只读");

    const attempt = deferred<PlatformUser>();
    answer = attempt;
    await click(buttonNamed(page.container, "重新连接"));
    expect(page.container.textContent).toContain(RECONNECTING_NOTICE);
    attempt.reject(new Error("无法连接 Velmora 账号服务。"));
    await page.flush();
    expect(page.container.querySelector("[role=alert]")?.textContent).toBe("无法连接 Velmora 账号服务。");
    expect(page.container.textContent).not.toContain(RECONNECTING_NOTICE);

    answer = { promise: Promise.resolve(testUser("u1", { emailVerified: true })) };
    await click(buttonNamed(page.container, "重新连接"));
    await page.flush();
    expect(page.container.querySelector(".workspace")).not.toBeNull();
  });
});

describe("the onboarding", () => {
  it("saves the folder and the key once per user, and shows again for another user", async () => {
    const otherUser = verifiedSession("u2");
    page = await renderPage(<OnboardingDialog />, {
      session: verifiedSession("u1"),
      // The user's own default video service beside the managed channel that is active.
      bundle: { settings: settingsWith({ videoApiServices: [profile("my-video", "seedance-video")] }) },
      commands: { store_service_secret: () => true },
      platform: { signInWithPassword: async () => otherUser },
    });
    expect(page.container.textContent).toContain("准备你的创作空间");
    await typeInto(input(page, "vl-onboarding-folder"), "  /home/u1/作品 ");
    await typeInto(input(page, "vl-onboarding-key"), " sk-live-1 ");
    await click(buttonNamed(page.container, "保存目录并开始创作"));
    await page.flush();

    const saved = page.harness.bridge.calls.filter((call) => call.cmd === "save_settings");
    expect((saved.at(-1)!.args.settings as { outputDirectory: string }).outputDirectory).toBe("/home/u1/作品");
    const stored = page.harness.bridge.calls.find((call) => call.cmd === "store_service_secret");
    expect(stored?.args).toEqual({ serviceId: "my-video", value: "sk-live-1", expectedAccountId: "u1" });
    expect(page.container.textContent).not.toContain("准备你的创作空间");
    expect(localStorage.getItem("vl-onboarding-dismissed:u1")).toBe("true");
    expect(page.harness.state().toasts.at(-1)).toMatchObject({ title: "创作空间已准备好", message: "作品保存目录和 API Key 已保存。" });

    await act(() => page!.harness.actions.login({ username: "u2", password: "password-2" }));
    await page.flush();
    expect(page.container.textContent).toContain("准备你的创作空间");
  });

  it("lays its folder onto a save that finished after the dialog last drew, instead of undoing it", async () => {
    // Another save (a catalogue merge, the theme) is still being stored when the user saves the dialog.
    const earlier = deferred<void>();
    page = await renderPage(<OnboardingDialog />, {
      session: verifiedSession("u1"),
      commands: {
        save_settings: async (args) => {
          if ((args.settings as { theme: string }).theme === "dark") await earlier.promise;
          return args.settings;
        },
      },
    });
    const other = page.harness.actions.saveSettings((current) => ({ ...current, theme: "dark" }), { silent: true });
    await typeInto(input(page, "vl-onboarding-folder"), "/w");
    await click(buttonNamed(page.container, "保存目录并开始创作"));
    earlier.resolve();
    await other;
    await page.flush();
    const last = page.harness.bridge.calls.filter((call) => call.cmd === "save_settings").at(-1)!.args.settings as {
      theme: string;
      outputDirectory: string;
    };
    expect([last.theme, last.outputDirectory]).toEqual(["dark", "/w"]);
    expect(page.harness.state().settings.theme).toBe("dark");
  });

  it("shows a failed save in the dialog and stays usable", async () => {
    page = await renderPage(<OnboardingDialog />, {
      session: verifiedSession("u1"),
      commands: { save_settings: () => Promise.reject("无法访问本地数据库。") },
    });
    await typeInto(input(page, "vl-onboarding-folder"), "/w");
    await click(buttonNamed(page.container, "保存目录并开始创作"));
    await page.flush();
    expect(page.container.querySelector("[role=alert]")?.textContent).toBe("无法访问本地数据库。");
    expect(buttonNamed(page.container, "保存目录并开始创作").disabled).toBe(false);
    expect(localStorage.getItem("vl-onboarding-dismissed:u1")).toBeNull();
  });

  it("without a folder anywhere saves nothing and asks for one", async () => {
    page = await renderPage(<OnboardingDialog />, { session: verifiedSession("u1") });
    await typeInto(input(page, "vl-onboarding-folder"), "  ");
    const before = page.harness.bridge.calls.length;
    await click(buttonNamed(page.container, "保存目录并开始创作"));
    await page.flush();
    expect(page.harness.bridge.calls.slice(before).map((call) => call.cmd)).not.toContain("save_settings");
    expect(page.harness.state().toasts.at(-1)).toMatchObject({ title: "还需要保存目录" });
  });
});
