// The platform's offline delivery exchange: a program registers each running video task (with the provider's
// key, which the platform would use to follow the task), lists the deliveries pending for its user and
// acknowledges each one it dealt with. Tests put deliveries in place through the control API; an item is kept
// exactly as given, so a test can hand the program a malformed one.

export function videoDeliveries(state, authed) {
  const userIdOf = (session) => state.accounts.userOf(session).id;
  const routes = {
    "POST /v1/video-deliveries": authed((session, { body }) => {
      state.videoDeliveries.registrations.push({ userId: userIdOf(session), ...body });
      return null;
    }),
    "GET /v1/video-deliveries/pending": authed((session) =>
      state.videoDeliveries.pending
        .filter((entry) => entry.userId === userIdOf(session) && !entry.acknowledged)
        .map((entry) => entry.item),
    ),
  };
  function patternRoute(method, path) {
    const ack = /^\/v1\/video-deliveries\/([^/]+)\/ack$/.exec(path);
    if (!ack || method !== "POST") return undefined;
    return authed((session) => {
      const id = decodeURIComponent(ack[1]);
      for (const entry of state.videoDeliveries.pending) {
        if (entry.userId === userIdOf(session) && entry.item?.id === id) entry.acknowledged = true;
      }
      state.videoDeliveries.acknowledged.push(id);
      return null;
    });
  }
  const control = {
    // {userId, items: [...]}: deliveries pending for that user, in that order.
    "POST /__fake/video-deliveries": ({ body }) => {
      for (const item of body.items ?? []) state.videoDeliveries.pending.push({ userId: body.userId, item, acknowledged: false });
      return null;
    },
    // The registrations received, the deliveries with their state, and the acknowledged ids in order.
    "GET /__fake/video-deliveries": () => state.videoDeliveries,
  };
  return { routes, patternRoute, control };
}

export const emptyVideoDeliveries = () => ({ registrations: [], pending: [], acknowledged: [] });
