// The sign-in screen: sign-in by password or e-mail code, registration and the password reset, with the two
// remember choices. The remembered password lives in the system keychain, reached through the program.

import { Eye, EyeOff, Loader2 } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { loadRememberedPlatformLogin, saveRememberedPlatformLogin } from "../../bridge/commands/session";
import type { RememberedPlatformLogin } from "../../bridge/platformRecords";
import type { EmailCodePurpose } from "../../platform/account";
import { isDevelopmentBuild } from "../../platform/buildConfig";
import { rememberedLoginName } from "../../platform/session";
import { useApp } from "../../state/AppProvider";
import { errorText } from "../../lib/errorText";
import { GateTopBar, type ServiceStatus } from "./AccountBrand";
import { StatusLines, useFormAction } from "../../ui/formParts";
import { MIN_PASSWORD_LENGTH, registrationNameValid } from "./accountForms";
import { CodeField } from "./CodeField";
import { INITIAL_CHOICES, KEPT_LOGIN_CHOICES, changeChoice, formForTab, withLogin, type RememberChoice } from "./rememberedLogin";
import { useEmailCode } from "./useEmailCode";

type Mode = "login" | "register" | "reset";
type Method = "password" | "email";

const HEADINGS: Record<Mode, string> = { login: "登录创作工作台", register: "创建账号", reset: "找回登录密码" };
const SUBTITLES: Record<Mode, string> = {
  login: "可使用用户名密码或邮箱验证码登录。",
  register: "使用邮箱验证码创建新的账号。",
  reset: "验证已绑定邮箱后设置新的登录密码。",
};
const SUBMIT_TEXT: Record<Mode, string> = { login: "登录", register: "注册并登录", reset: "重置密码" };
const FOOTERS: Record<Mode, string> = {
  login: "新位置登录后，原位置会自动退出，不绑定电脑",
  register: "注册成功后将直接登录当前设备",
  reset: "验证码 5 分钟内有效，重置后其他位置会退出",
};
const CODE_PURPOSES: Record<Mode, EmailCodePurpose> = { login: "login", register: "register", reset: "password_reset" };

interface Form {
  username: string;
  email: string;
  code: string;
  password: string;
}

export function SignInScreen({ onBusyChange }: { onBusyChange(busy: boolean): void }) {
  const app = useApp();
  const { account } = app;
  const [mode, setMode] = useState<Mode>("login");
  const [method, setMethod] = useState<Method>("password");
  const [form, setForm] = useState<Form>(() => ({ username: rememberedLoginName(), email: "", code: "", password: "" }));
  const [confirm, setConfirm] = useState("");
  const [choices, setChoices] = useState(INITIAL_CHOICES);
  const { remember, rememberPassword } = choices;
  const [showPassword, setShowPassword] = useState(false);
  const { running, error, setError, run } = useFormAction();
  const [notice, setNotice] = useState("");
  const codes = useEmailCode(
    { invalidAddress: "请先输入正确的邮箱地址。", requested: "验证码请求已提交，请检查收件箱和垃圾邮件。验证码 5 分钟内有效。" },
    { error: setError, notice: setNotice },
  );
  const typed = useRef(false);
  const kept = useRef<RememberedPlatformLogin | null>(null);

  useEffect(() => {
    let alive = true;
    loadRememberedPlatformLogin().then(
      (login) => {
        if (!alive || !login || typed.current) return;
        kept.current = login;
        setForm((current) => withLogin(current, login));
        setChoices(KEPT_LOGIN_CHOICES);
      },
      (failure) => console.warn("无法读取系统安全凭据库中的登录密码：", failure),
    );
    return () => {
      alive = false;
    };
  }, []);

  const edit = (field: keyof Form, value: string) => {
    if (field === "username" || field === "password") typed.current = true;
    setForm((current) => ({ ...current, [field]: value }));
  };

  const changeMode = (next: Mode) => {
    setMode(next);
    setError("");
    setNotice("");
    codes.resetCountdown();
    setConfirm("");
    const login = kept.current;
    setForm((current) => formForTab(current, next === "login", login));
  };

  const forgetRememberedLogin = () => {
    kept.current = null;
    saveRememberedPlatformLogin(null).catch((failure) => setError(errorText(failure)));
  };

  const onChoice = (choice: RememberChoice, checked: boolean) => {
    const change = changeChoice(choices, choice, checked);
    setChoices(change.choices);
    if (change.forgetKeptLogin) forgetRememberedLogin();
  };

  const act = async () => {
    if (mode === "login" && method === "password") {
      await app.login({ username: form.username, password: form.password, remember, rememberPassword });
    } else if (mode === "login") {
      await app.loginWithEmailCode({ username: "", email: form.email, emailCode: form.code, remember });
    } else if (mode === "register") {
      if (!registrationNameValid(form.username)) throw new Error("用户名需为 3～6 个字。");
      await app.register({ username: form.username, email: form.email, emailCode: form.code, password: form.password, remember });
    } else {
      if (form.password !== confirm) throw new Error("两次输入的新密码不一致。");
      const locked = await app.resetPasswordWithEmail({ email: form.email, emailCode: form.code, newPassword: form.password, remember });
      kept.current = null;
      setChoices((current) => changeChoice(current, "rememberPassword", false).choices);
      if (locked) {
        changeMode("login");
        setError("密码已重置，但账号被管理员锁定，请联系管理员处理。");
      }
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    onBusyChange(true);
    await run(act);
    onBusyChange(false);
  };

  const status: ServiceStatus = !account.configured ? "unconfigured" : account.connection === "offline" ? "offline" : "connected";
  const showsName = mode === "register" || (mode === "login" && method === "password");
  const showsEmail = mode !== "login" || method === "email";
  const showsPassword = mode !== "login" || method === "password";
  const shownError = error || account.notice || (account.configured ? "" : "此安装包尚未配置账号服务器地址。");

  return (
    <div className="vl-gate-screen vl-sign-in">
      <GateTopBar status={status} />
      <form className="vl-gate-panel" onSubmit={(event) => void submit(event)}>
        <h1>{HEADINGS[mode]}</h1>
        <p className="vl-gate-panel__subtitle">{SUBTITLES[mode]}</p>
        <div className="vl-tabs" role="tablist" aria-label="账号操作">
          <button type="button" role="tab" aria-selected={mode !== "register"} onClick={() => changeMode("login")}>
            登录
          </button>
          <button type="button" role="tab" aria-selected={mode === "register"} onClick={() => changeMode("register")}>
            注册
          </button>
        </div>
        {mode === "login" ? (
          <div className="vl-tabs vl-tabs--small" role="tablist" aria-label="登录方式">
            {(["password", "email"] as const).map((value) => (
              <button
                key={value}
                type="button"
                role="tab"
                aria-selected={method === value}
                onClick={() => {
                  setMethod(value);
                  setError("");
                }}
              >
                {value === "password" ? "密码登录" : "邮箱验证码"}
              </button>
            ))}
          </div>
        ) : null}

        {showsName ? (
          <div className="vl-field">
            <label htmlFor="vl-sign-in-name">{mode === "register" ? "用户名（3～6 个字）" : "用户名"}</label>
            <input
              id="vl-sign-in-name"
              autoComplete="username"
              required
              maxLength={mode === "register" ? undefined : 254}
              value={form.username}
              onChange={(event) => edit("username", event.target.value)}
            />
          </div>
        ) : null}
        {showsEmail ? (
          <>
            <div className="vl-field">
              <label htmlFor="vl-sign-in-email">{mode === "register" ? "注册邮箱" : "已绑定邮箱"}</label>
              <input id="vl-sign-in-email" type="email" autoComplete="email" required value={form.email} onChange={(event) => edit("email", event.target.value)} />
            </div>
            <CodeField
              id="vl-sign-in-code"
              value={form.code}
              onChange={(value) => edit("code", value)}
              countdown={codes.countdown}
              requesting={codes.requesting}
              onRequest={() => void codes.request(form.email, (email) => app.requestEmailCode(email, CODE_PURPOSES[mode]))}
            />
          </>
        ) : null}
        {showsPassword ? (
          <div className="vl-field">
            <label htmlFor="vl-sign-in-password">{mode === "register" ? "设置登录密码" : mode === "reset" ? "设置新密码" : "登录密码"}</label>
            <div className="vl-field__row">
              <input
                id="vl-sign-in-password"
                type={showPassword ? "text" : "password"}
                autoComplete={mode === "login" ? "current-password" : "new-password"}
                minLength={MIN_PASSWORD_LENGTH}
                required
                value={form.password}
                onChange={(event) => edit("password", event.target.value)}
              />
              <button type="button" className="vl-button vl-button--quiet" aria-label={showPassword ? "隐藏密码" : "显示密码"} onClick={() => setShowPassword(!showPassword)}>
                {showPassword ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
              </button>
            </div>
          </div>
        ) : null}
        {mode === "reset" ? (
          <div className="vl-field">
            <label htmlFor="vl-sign-in-confirm">确认新密码</label>
            <input id="vl-sign-in-confirm" type="password" autoComplete="new-password" minLength={MIN_PASSWORD_LENGTH} required value={confirm} onChange={(event) => setConfirm(event.target.value)} />
          </div>
        ) : null}
        {mode === "login" && method === "password" ? (
          <button type="button" className="vl-link" onClick={() => changeMode("reset")}>
            忘记密码？使用邮箱验证码找回
          </button>
        ) : null}

        <label className="vl-check">
          <input type="checkbox" checked={remember} onChange={(event) => onChoice("remember", event.target.checked)} />
          <span>
            记住用户名<small>软件关闭后账号立即下线，仅保留用户名</small>
          </span>
        </label>
        {mode === "login" && method === "password" ? (
          <label className="vl-check">
            <input type="checkbox" checked={rememberPassword} onChange={(event) => onChoice("rememberPassword", event.target.checked)} />
            <span>
              记住密码<small>仅保存在本机系统安全凭据库，适用于信任设备</small>
            </span>
          </label>
        ) : null}

        <StatusLines notice={notice} error={shownError} />
        <button type="submit" className="vl-button vl-button--primary vl-gate-panel__submit" disabled={running || account.connection === "offline" || !account.configured}>
          {running ? <Loader2 className="vl-spin" size={15} aria-hidden="true" /> : null}
          {running ? "正在连接" : SUBMIT_TEXT[mode]}
        </button>
        <p className="vl-gate-panel__footer">
          {FOOTERS[mode]}
          {isDevelopmentBuild() ? <span className="vl-gate-panel__preview">开发预览模式</span> : null}
        </p>
      </form>
    </div>
  );
}
