// The platform address the managed channel's services are saved with. The program refuses a save whose managed
// address differs from the one it would store itself, so the page derives the address by the program's own rule
// rather than taking the session's text as it stands.

import type { PlatformSession } from "../bridge/platformRecords";
import { trimmedBaseUrl } from "../lib/text";
import { platformBaseUrl } from "./buildConfig";

const isLoopbackHost = (host: string) =>
  host === "localhost" || host === "[::1]" || /^127\.[0-9.]+$/.test(host);

// The program keeps a session's platform address only when the access token cannot travel in clear to it: an
// https address with a host and without a user name or password, or plain http to a loopback host (a local
// test platform). Any other non-empty text stands for the built-in platform address.
const SPACE = 0x20;
const DELETE = 0x7f;
const isControlOrSpace = (character: string) => character.charCodeAt(0) <= SPACE || character.charCodeAt(0) === DELETE;

export function acceptedPlatformBaseUrl(text: string): string {
  if (!text) return "";
  if ([...text].some(isControlOrSpace)) return platformBaseUrl();
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return platformBaseUrl();
  }
  const acceptable =
    url.hostname !== "" &&
    !url.username &&
    !url.password &&
    (url.protocol === "https:" || (url.protocol === "http:" && isLoopbackHost(url.hostname)));
  return acceptable ? text : platformBaseUrl();
}

// The address a managed service added now is saved with: the session's platform address as the program keeps
// it, else the built-in one. (A managed service already saved keeps its own, see mergeManagedCatalogue.)
export function managedChannelAddress(session: Pick<PlatformSession, "apiBaseUrl">): string {
  return trimmedBaseUrl(acceptedPlatformBaseUrl(session.apiBaseUrl ?? "")) || trimmedBaseUrl(platformBaseUrl());
}
