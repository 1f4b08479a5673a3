// The gate's small screens: restoring the account, a locked account, the forced password change and the
// e-mail binding step.

import { Loader2, ShieldAlert } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useApp } from "../../state/AppProvider";
import { trimText } from "../../lib/text";
import { sessionStore } from "../../state/webStorage";
import { AccountBrand, GateTopBar } from "./AccountBrand";
import { StatusLines, useFormAction } from "../../ui/formParts";
import { CODE_LENGTH, MIN_PASSWORD_LENGTH } from "./accountForms";
import { CodeField } from "./CodeField";
import { skipBinding } from "./gateOrder";
import { useEmailCode } from "./useEmailCode";

export function RestoringScreen() {
  return (
    <div className="vl-gate-screen vl-gate-screen--center" role="status">
      <Loader2 className="vl-spin" size={28} aria-hidden="true" />
      <p>正在恢复账号状态</p>
    </div>
  );
}

function SignOutButton() {
  const { logout } = useApp();
  return (
    <button type="button" className="vl-button vl-button--quiet" onClick={() => void logout().catch(() => undefined)}>
      退出账号
    </button>
  );
}

export function LockedScreen() {
  return (
    <div className="vl-gate-screen vl-gate-screen--center">
      <div className="vl-gate-panel vl-gate-panel--notice">
        <AccountBrand />
        <ShieldAlert className="vl-gate-panel__warning" size={36} aria-hidden="true" />
        <h1>账号已被锁定</h1>
        <p>当前账号无法继续登录或使用 AI 功能，请联系管理员处理。</p>
        <SignOutButton />
      </div>
    </div>
  );
}

export function PasswordChangeScreen() {
  const { account, changePassword } = useApp();
  const [temporary, setTemporary] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const { running, error, run, setError } = useFormAction();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (password !== confirm) {
      setError("两次输入的新密码不一致。");
      return;
    }
    void run(() => changePassword(temporary, password));
  };

  return (
    <div className="vl-gate-screen">
      <GateTopBar />
      <form className="vl-gate-panel" onSubmit={submit}>
        <h1>设置新的登录密码</h1>
        <p className="vl-gate-panel__subtitle">管理员已重置此账号，修改密码后即可继续使用。</p>
        <div className="vl-field">
          <label htmlFor="vl-temporary-password">一次性临时密码</label>
          <input id="vl-temporary-password" type="password" autoComplete="current-password" required value={temporary} onChange={(event) => setTemporary(event.target.value)} />
        </div>
        <div className="vl-field">
          <label htmlFor="vl-new-password">新密码</label>
          <input id="vl-new-password" type="password" autoComplete="new-password" minLength={MIN_PASSWORD_LENGTH} required value={password} onChange={(event) => setPassword(event.target.value)} />
        </div>
        <div className="vl-field">
          <label htmlFor="vl-confirm-password">确认新密码</label>
          <input id="vl-confirm-password" type="password" autoComplete="new-password" minLength={MIN_PASSWORD_LENGTH} required value={confirm} onChange={(event) => setConfirm(event.target.value)} />
        </div>
        <StatusLines error={error} />
        <button type="submit" className="vl-button vl-button--primary vl-gate-panel__submit" disabled={running || account.connection === "offline"}>
          确认修改
        </button>
        <footer className="vl-gate-panel__actions">
          <SignOutButton />
        </footer>
      </form>
    </div>
  );
}

// `onSkipped`: the user put the binding off for this run; the gate looks again.
export function EmailBindingScreen({ onSkipped }: { onSkipped(): void }) {
  const { account, requestEmailBindingCode, bindEmail } = useApp();
  const user = account.session!.user;
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [notice, setNotice] = useState("");
  const { running: binding, error, run, setError } = useFormAction();
  const codes = useEmailCode(
    { invalidAddress: "请输入正确的邮箱地址。", requested: "验证码请求已提交，请检查收件箱和垃圾邮件。" },
    { error: setError, notice: setNotice },
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run(() => bindEmail(trimText(email), code));
  };

  return (
    <div className="vl-gate-screen">
      <GateTopBar />
      <form className="vl-gate-panel" onSubmit={submit}>
        <h1>绑定安全邮箱</h1>
        <p className="vl-gate-panel__subtitle">{`账号“${user.username}”尚未绑定邮箱。绑定后可使用验证码登录和自助找回密码。`}</p>
        <div className="vl-field">
          <label htmlFor="vl-binding-email">邮箱地址</label>
          <input id="vl-binding-email" type="email" autoComplete="email" required value={email} onChange={(event) => setEmail(event.target.value)} />
        </div>
        <CodeField
          id="vl-binding-code"
          value={code}
          onChange={setCode}
          countdown={codes.countdown}
          requesting={codes.requesting}
          onRequest={() => void codes.request(email, requestEmailBindingCode)}
        />
        <StatusLines notice={notice} error={error} />
        <button type="submit" className="vl-button vl-button--primary vl-gate-panel__submit" disabled={binding || code.length !== CODE_LENGTH}>
          绑定并继续
        </button>
        <footer className="vl-gate-panel__actions">
          <button
            type="button"
            className="vl-button vl-button--quiet"
            onClick={() => {
              skipBinding(sessionStore(), user.id);
              onSkipped();
            }}
          >
            本次稍后绑定
          </button>
          <SignOutButton />
        </footer>
      </form>
    </div>
  );
}
