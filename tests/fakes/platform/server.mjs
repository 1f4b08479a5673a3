#!/usr/bin/env node
// A loopback fake of the platform account service: the HTTP endpoints the page calls and the realtime
// WebSocket, answering CORS for the program's own origin. It records every request, can be scripted to fail or
// to answer slowly, and offers a control API under /__fake/ for tests. Run it alone to try the program:
//   node tests/fakes/platform/server.mjs --port 47613 --user demo:demo-password
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { pathToFileURL } from "node:url";
import { Accounts, HttpError } from "./accounts.mjs";
import { acceptWebSocket } from "./websocket.mjs";
import { emptyVideoDeliveries, videoDeliveries } from "./video_deliveries.mjs";
import { modelRelay } from "./model_relay.mjs";

const DEFAULT_ORIGINS = ["velmora://app"];

function defaultCatalogue() {
  return {
    version: "fake-1",
    models: [
      { serviceId: "velmora-default-video", modelId: "seedance-2.0-fast-multi", category: "video", name: "快速视频", pointsCost: 10 },
      { serviceId: "velmora-default-image", modelId: "veveduda-image-nb-pro", category: "image", name: "图像", pointsCost: 2 },
      { serviceId: "velmora-default-text", modelId: "bytedance/doubao-seed-2.1-pro", category: "text", name: "文字", capabilities: ["chat", "vision"] },
    ],
  };
}

async function readBody(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString("utf8");
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function startFakePlatform(options = {}) {
  const host = options.host ?? "127.0.0.1";
  const origins = options.origins ?? DEFAULT_ORIGINS;
  const log = options.log ?? (() => {});
  const server = createServer();
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, host, resolve);
  });
  const url = `http://${host}:${server.address().port}`;

  const state = {};
  const connections = new Set(); // open realtime connections
  const stateFile = options.stateFile;

  // With a state file the accounts and sessions outlive the process, so a user tried once keeps their id (and
  // the program its data for that id) at the next start. Written whole: temp file, then rename.
  function saveState() {
    if (!stateFile) return;
    writeFileSync(stateFile + ".tmp", JSON.stringify(state.accounts.saved()), { mode: 0o600 });
    renameSync(stateFile + ".tmp", stateFile);
  }

  function reset({ keepSaved }) {
    state.accounts = new Accounts({ publicUrl: options.publicUrl ?? url, tokenTtlSeconds: options.tokenTtlSeconds, log });
    if (keepSaved && stateFile && existsSync(stateFile)) state.accounts.restore(JSON.parse(readFileSync(stateFile, "utf8")));
    state.requests = [];
    state.scripts = [];
    state.catalogue = options.catalogue ?? defaultCatalogue();
    state.templates = [];
    state.messages = [];
    state.errorLogs = [];
    state.offlineNotices = [];
    state.videoDeliveries = emptyVideoDeliveries();
    state.modelRelay = options.modelRelay;
    for (const connection of connections) connection.socket.close(1001, "reset");
    for (const user of options.users ?? []) {
      const known = state.accounts.findByUsername(user.username);
      if (!known) state.accounts.addUser(user);
      // A stored account keeps what it has, but never starts with less than it is given here.
      else if ((user.points ?? 0) > known.points) known.points = user.points;
    }
    saveState();
  }
  reset({ keepSaved: true });

  // ---- the platform's own endpoints ----

  const authed = (handler) => (context) => handler(state.accounts.sessionOf(context.bearer), context);
  const routes = {
    "POST /v1/auth/login": ({ body }) => state.accounts.login(body),
    "POST /v1/auth/register": ({ body }) => state.accounts.register(body),
    "POST /v1/auth/email-code/request": ({ body }) => state.accounts.issueCode(body.email, body.purpose),
    "POST /v1/auth/email-code/login": ({ body }) => state.accounts.emailCodeLogin(body),
    "POST /v1/auth/password/reset": ({ body }) => state.accounts.resetPassword(body),
    "POST /v1/auth/refresh": ({ body }) => state.accounts.refresh(body),
    "POST /v1/auth/logout": authed((session, { body }) => state.accounts.logout(session, body)),
    "POST /v1/auth/offline": ({ body }) => {
      const notice = typeof body === "string" ? JSON.parse(body) : body;
      state.offlineNotices.push(notice);
      return state.accounts.offline(notice);
    },
    "GET /v1/account/me": authed((session) => state.accounts.publicUser(state.accounts.userOf(session))),
    "PATCH /v1/account/profile": authed((session, { body }) => {
      const user = state.accounts.userOf(session);
      user.avatarPreset = body.avatarPreset;
      return state.accounts.publicUser(user);
    }),
    "POST /v1/account/password": authed((session, { body }) => state.accounts.changePassword(session, body)),
    "POST /v1/account/email/code": authed((_session, { body }) => state.accounts.issueCode(body.email, "bind")),
    "PUT /v1/account/email": authed((session, { body }) => state.accounts.bindEmail(session, body)),
    "GET /v1/account/points-summary": authed((session) => ({ points: state.accounts.userOf(session).points, entries: [] })),
    "GET /v1/default-provider/catalog": authed(() => state.catalogue),
    "GET /v1/templates": authed(() => state.templates),
    "GET /v1/template-messages": authed(() => state.messages.filter((message) => !message.dismissed)),
    "POST /v1/template-messages/dismiss": authed((_session, { body }) => {
      const ids = Array.isArray(body?.messageIds) ? body.messageIds : state.messages.map((message) => message.id);
      for (const message of state.messages) if (ids.includes(message.id)) message.dismissed = true;
      return { messageIds: ids };
    }),
    // The search relay: the platform asks Felo on the user's behalf (answered in the usual "data" envelope).
    "POST /v1/felo/search": authed((_session, { body }) => ({
      answer: `联网检索结果：${body.query ?? ""}`,
      query_analysis: [String(body.query ?? "")],
    })),
    "POST /v1/error-logs": authed((_session, { body }) => {
      state.errorLogs.push(body);
      return null;
    }),
  };

  const deliveries = videoDeliveries(state, authed);
  Object.assign(routes, deliveries.routes);
  const relay = modelRelay(state);

  // Routes with an id in the path.
  function patternRoute(method, path) {
    const delivery = deliveries.patternRoute(method, path);
    if (delivery) return delivery;
    const override = /^\/v1\/templates\/([^/]+)\/override$/.exec(path);
    if (override && method === "PUT") {
      return authed((_session, { body }) => {
        const code = decodeURIComponent(override[1]);
        const template = state.templates.find((t) => t.code === code);
        if (!template) throw new HttpError(404, "TEMPLATE_NOT_FOUND", "Template not found");
        Object.assign(template, { name: body.name, content: body.content, userModified: true });
        return template;
      });
    }
    const message = /^\/v1\/template-messages\/([^/]+?)(?:\/(read|copied))?$/.exec(path);
    if (message && (method === "GET" || (method === "PATCH" && message[2]))) {
      return authed(() => {
        const found = state.messages.find((m) => m.id === decodeURIComponent(message[1]));
        if (!found) throw new HttpError(404, "MESSAGE_NOT_FOUND", "Message not found");
        if (message[2]) found[message[2]] = true;
        return found;
      });
    }
    return undefined;
  }

  // ---- control API for tests ----

  const control = {
    "GET /__fake/requests": () => state.requests,
    "DELETE /__fake/requests": () => {
      state.requests = [];
      return null;
    },
    "POST /__fake/reset": () => (reset({ keepSaved: false }), null),
    "POST /__fake/users": ({ body }) => state.accounts.addUser(body),
    "GET /__fake/email-codes": () => Object.fromEntries(state.accounts.emailCodes),
    // {method?, path, status?, body?, delayMs?, times?}: answers the next matching requests with that status and
    // body, after the delay (a script without status only delays).
    "POST /__fake/script": ({ body }) => (state.scripts.push({ times: 1, ...body }), null),
    // {userId?}: the user's sessions (all without userId) end as replaced or invalidated, or their access tokens
    // expire; a realtime socket of an ended session gets the matching message and close code.
    "POST /__fake/sessions/replace": ({ body }) => endSessions("replaced", body?.userId),
    "POST /__fake/sessions/invalidate": ({ body }) => endSessions("invalidated", body?.userId),
    "POST /__fake/sessions/expire": ({ body }) => state.accounts.markSessions("expired", body?.userId),
    "GET /__fake/sessions": () => [...state.accounts.sessions.values()],
    // {userId?, message}: sends the message to the realtime sockets of the user (all without userId).
    "POST /__fake/realtime/push": ({ body }) => push(body.message, body.userId),
    // {code, reason?}: closes every realtime socket.
    "POST /__fake/realtime/close": ({ body }) => {
      for (const connection of connections) connection.socket.close(body.code, body.reason ?? "");
      return null;
    },
    "GET /__fake/realtime": () => [...connections].map(({ userId, deviceId }) => ({ userId, deviceId })),
    "PUT /__fake/catalog": ({ body }) => ((state.catalogue = body), null),
    "PUT /__fake/templates": ({ body }) => ((state.templates = body), null),
    "PUT /__fake/template-messages": ({ body }) => ((state.messages = body), null),
    "GET /__fake/error-logs": () => state.errorLogs,
    "GET /__fake/offline-notices": () => state.offlineNotices,
    ...deliveries.control,
    ...relay.control,
  };

  function push(message, userId) {
    let sent = 0;
    for (const connection of connections) {
      if (!userId || connection.userId === userId) {
        connection.socket.send(JSON.stringify(message));
        sent += 1;
      }
    }
    return { sent };
  }

  function endSessions(endState, userId) {
    const tokens = state.accounts.markSessions(endState, userId);
    const [type, code] = endState === "replaced" ? ["session.replaced", 4001] : ["session.invalidated", 4002];
    for (const connection of connections) {
      if (tokens.includes(connection.accessToken)) {
        connection.socket.send(JSON.stringify({ type }));
        connection.socket.close(code, type);
      }
    }
    return { ended: tokens.length };
  }

  // ---- HTTP plumbing ----

  function corsHeaders(request) {
    const origin = request.headers.origin;
    if (!origin || !origins.includes(origin)) return {};
    return {
      "Access-Control-Allow-Origin": origin,
      "Access-Control-Allow-Credentials": "true",
      Vary: "Origin",
    };
  }

  function send(response, status, payload, headers) {
    const text = payload === undefined ? "" : JSON.stringify(payload);
    response.writeHead(status, { ...headers, "Content-Type": "application/json; charset=utf-8" });
    response.end(text);
  }

  function takeScript(method, path) {
    const index = state.scripts.findIndex((s) => s.path === path && (!s.method || s.method === method));
    if (index < 0) return undefined;
    const script = state.scripts[index];
    script.times -= 1;
    if (script.times <= 0) state.scripts.splice(index, 1);
    return script;
  }

  server.on("request", async (request, response) => {
    const address = new URL(request.url, url);
    const path = address.pathname;
    const method = request.method;
    const cors = corsHeaders(request);
    try {
      const body = await readBody(request);
      const key = `${method} ${path}`;
      if (path.startsWith("/__fake/")) {
        const handler = control[key];
        if (!handler) return send(response, 404, { message: "no such control" });
        const answer = handler({ body, query: address.searchParams });
        if (method !== "GET") saveState();
        return send(response, 200, answer);
      }
      state.requests.push({
        method,
        path,
        query: address.search,
        headers: { ...request.headers },
        body,
        at: new Date().toISOString(),
      });
      if (method === "OPTIONS") {
        if (!cors["Access-Control-Allow-Origin"]) return send(response, 403, { message: "origin not allowed" });
        response.writeHead(204, {
          ...cors,
          "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
          "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] ?? "",
          "Access-Control-Max-Age": "600",
        });
        return response.end();
      }
      const script = takeScript(method, path);
      if (script?.delayMs) await new Promise((resolve) => setTimeout(resolve, script.delayMs));
      if (script?.status) return send(response, script.status, script.body, cors);

      const handler = routes[key] ?? patternRoute(method, path);
      const authorization = request.headers.authorization ?? "";
      const bearer = authorization.startsWith("Bearer ") ? authorization.slice(7) : "";
      if (!handler && (await relay.forward({ method, path, search: address.search, headers: request.headers, body, bearer }, response, cors))) return;
      if (!handler) return send(response, 404, { code: "NOT_FOUND", message: "Not found" }, cors);
      try {
        const data = handler({ body: body ?? {}, bearer, query: address.searchParams });
        return send(response, 200, { data }, cors);
      } finally {
        // Even a refused request may have changed a session (a refresh with a revoked token, say).
        if (method !== "GET") saveState();
      }
    } catch (error) {
      if (error instanceof HttpError) return send(response, error.status, { code: error.code, message: error.message }, cors);
      log(`fake platform failed on ${method} ${path}: ${error.stack}`);
      return send(response, 500, { code: "INTERNAL", message: String(error.message) }, cors);
    }
  });

  // The realtime channel: a valid access token and device id in the query.
  server.on("upgrade", (request, socket) => {
    const address = new URL(request.url, url);
    const origin = request.headers.origin;
    const accessToken = address.searchParams.get("token") ?? "";
    state.requests.push({
      method: "GET",
      path: address.pathname,
      query: address.search,
      headers: { ...request.headers },
      body: undefined,
      at: new Date().toISOString(),
    });
    let session;
    try {
      if (address.pathname !== "/v1/realtime") throw new HttpError(404, "NOT_FOUND", "Not found");
      if (origin && !origins.includes(origin)) throw new HttpError(403, "FORBIDDEN", "Origin not allowed");
      session = state.accounts.sessionOf(accessToken);
    } catch (error) {
      const status = error instanceof HttpError ? error.status : 500;
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    const connection = { userId: session.userId, deviceId: address.searchParams.get("deviceId"), accessToken };
    connection.socket = acceptWebSocket(request, socket, { onClose: () => connections.delete(connection) });
    connections.add(connection);
  });

  return {
    url,
    state,
    addUser: (user) => {
      const added = state.accounts.addUser(user);
      saveState();
      return added;
    },
    async close() {
      for (const connection of connections) connection.socket.close(1001, "shutdown");
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// "--user NAME:PASSWORD" (the password may hold colons).
export function userOption(value) {
  const [username, ...password] = value.split(":");
  return { username, password: password.join(":") };
}

function parseArguments(argv) {
  const options = { users: [] };
  for (let i = 0; i < argv.length; i++) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === "--port") options.port = Number(value);
    else if (name === "--host") options.host = value;
    else if (name === "--origin") (options.origins ??= []).push(value);
    else if (name === "--public-url") options.publicUrl = value;
    else if (name === "--token-ttl") options.tokenTtlSeconds = Number(value);
    else if (name === "--state-file") options.stateFile = value;
    else if (name === "--user") options.users.push(userOption(value));
    else throw new Error(`unknown option ${name}`);
    i += 1;
  }
  return options;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const options = parseArguments(process.argv.slice(2));
  const fake = await startFakePlatform({ ...options, log: (line) => console.error(line) });
  // The first line of standard output tells a caller where the fake listens.
  console.log(JSON.stringify({ url: fake.url }));
  const stop = () => fake.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}
