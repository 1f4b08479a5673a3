// The platform's model relay: a signed-in program calls the managed channel's chat and image models on the
// platform with its session token, and the platform calls the model service with its own key. Tests point the
// relay at the fake model services through the control API; without that the platform has no relay.

export function modelRelay(state) {
  const control = {
    // {url, key}: where the relay sends model calls, and the key it sends with them.
    "PUT /__fake/model-relay": ({ body }) => ((state.modelRelay = { url: String(body.url).replace(/\/+$/, ""), key: String(body.key) }), null),
  };

  // Forwards the request when a relay is set and the bearer is a live session; answers whether it did.
  async function forward({ method, path, search, headers, body, bearer }, response, cors) {
    // The program names the feature a managed call is for in a leading "/_feature/{id}"; the model service
    // sees the path after it.
    const modelPath = /^\/_feature\/[^/]+(\/v1\/.*)$/.exec(path)?.[1] ?? (path.startsWith("/v1/") ? path : null);
    if (!state.modelRelay || !modelPath) return false;
    state.accounts.sessionOf(bearer);
    const sentHeaders = { authorization: `Bearer ${state.modelRelay.key}` };
    if (headers["content-type"]) sentHeaders["content-type"] = headers["content-type"];
    const answer = await fetch(state.modelRelay.url + modelPath + search, {
      method,
      headers: sentHeaders,
      body: method === "GET" || method === "HEAD" || body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
    });
    const bytes = Buffer.from(await answer.arrayBuffer());
    response.writeHead(answer.status, { ...cors, "Content-Type": answer.headers.get("content-type") ?? "application/octet-stream" });
    response.end(bytes);
    return true;
  }

  return { control, forward };
}
