// Signing in, out and the account's own settings. A sign-in action shows the loading state while it runs.

import type { PlatformSession } from "../../bridge/platformRecords";
import type { EmailCodePurpose } from "../../platform/account";
import type { AppRuntime } from "../runtime";

export interface LoginRequest {
  username: string;
  password: string;
  remember?: boolean;
  rememberPassword?: boolean;
}

export interface EmailCodeLoginRequest {
  username?: string;
  email: string;
  emailCode: string;
  remember?: boolean;
}

export interface RegisterRequest {
  username: string;
  email: string;
  emailCode: string;
  password: string;
  remember?: boolean;
}

export interface PasswordResetRequest {
  email: string;
  emailCode: string;
  newPassword: string;
  remember?: boolean;
}

export function accountActions(rt: AppRuntime) {
  const platform = () => rt.env.platform;

  const signingIn = async (signIn: () => Promise<PlatformSession>): Promise<void> => {
    rt.setAccount({ loading: true });
    try {
      const session = await signIn();
      rt.heartbeatFailures = 0;
      rt.setSession(session, { notice: "", loading: false });
    } catch (error) {
      rt.setAccount({ loading: false });
      throw error;
    }
  };

  // An account call that answers the updated session, applied only while the same user is signed in.
  const updatingSession = async (update: (session: PlatformSession) => Promise<PlatformSession>): Promise<void> => {
    const userId = rt.userId();
    const updated = await rt.authenticated(update);
    if (rt.userId() === userId) rt.setSession(updated, { notice: "" });
  };

  return {
    login: (request: LoginRequest) =>
      signingIn(() =>
        platform().signInWithPassword({
          identifier: request.username,
          password: request.password,
          remember: request.remember,
          rememberPassword: request.rememberPassword,
        }),
      ),

    loginWithEmailCode: (request: EmailCodeLoginRequest) =>
      signingIn(() =>
        platform().signInWithEmailCode({ email: request.email, emailCode: request.emailCode, remember: request.remember }),
      ),

    register: (request: RegisterRequest) => signingIn(() => platform().register(request)),

    logout: async (): Promise<void> => {
      rt.setAccount({ loading: true });
      try {
        await platform().signOut(rt.session());
      } finally {
        rt.heartbeatFailures = 0;
        rt.setSession(null, { loading: false });
      }
    },

    changePassword: (currentPassword: string, newPassword: string) =>
      updatingSession((session) => platform().changePassword(session, currentPassword, newPassword)),

    requestEmailCode: (email: string, purpose: EmailCodePurpose) => platform().requestEmailCode(email, purpose),

    // Answers whether the account is locked.
    resetPasswordWithEmail: async (request: PasswordResetRequest): Promise<boolean> => {
      rt.setAccount({ loading: true });
      try {
        const answer = await platform().resetPassword(request);
        if (answer.session) rt.setSession(answer.session, { notice: "", loading: false });
        else rt.setAccount({ loading: false });
        return answer.locked;
      } catch (error) {
        rt.setAccount({ loading: false });
        throw error;
      }
    },

    requestEmailBindingCode: (email: string) =>
      rt.authenticated((session) => platform().requestEmailBindingCode(session, email)),

    bindEmail: (email: string, emailCode: string) =>
      updatingSession((session) => platform().bindEmail(session, email, emailCode)),

    updateAccountAvatar: (avatarPreset: string) =>
      updatingSession((session) => platform().updateAvatar(session, avatarPreset)),
  };
}
