// Asking the platform for an e-mail code: the address check, the busy mark and the countdown before the next
// request. Failures and the confirmation go to the screen's own error and notice lines.

import { useState } from "react";
import { errorText } from "../../lib/errorText";
import { trimText } from "../../lib/text";
import { CODE_COUNTDOWN_SECONDS, looksLikeEmail } from "./accountForms";
import { useCountdown } from "./useCountdown";

export interface EmailCodeTexts {
  invalidAddress: string;
  requested: string;
}

export interface EmailCodeLines {
  error(text: string): void;
  notice(text: string): void;
}

export function useEmailCode(texts: EmailCodeTexts, lines: EmailCodeLines) {
  const [requesting, setRequesting] = useState(false);
  const [countdown, setCountdown] = useCountdown();
  const request = async (email: string, send: (address: string) => Promise<unknown>) => {
    const address = trimText(email);
    if (!looksLikeEmail(address)) {
      lines.error(texts.invalidAddress);
      return;
    }
    setRequesting(true);
    lines.error("");
    lines.notice("");
    try {
      await send(address);
      setCountdown(CODE_COUNTDOWN_SECONDS);
      lines.notice(texts.requested);
    } catch (failure) {
      lines.error(errorText(failure));
    } finally {
      setRequesting(false);
    }
  };
  return { requesting, countdown, request, resetCountdown: () => setCountdown(0) };
}
