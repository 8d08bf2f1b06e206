
(async () => {
  const candidates = [/* app id as signed 32 bits, app id as unsigned */];
  // Runs inside the Steam client's shared context and removes one non-Steam shortcut. Steam's
  // objects are probed before use: a client without them gets a result with ok false, never an
  // exception, so the caller can tell "not possible here" from a failed evaluation.
  if (typeof SteamClient === "undefined" || !SteamClient || !SteamClient.Apps ||
      typeof SteamClient.Apps.RemoveShortcut !== "function") {
    return { ok: false, error: "SteamClient.Apps.RemoveShortcut unavailable" };
  }

  // true or false when the client can say whether the app is still listed, null when it cannot.
  const stillPresent = (id) => {
    if (typeof appStore === "undefined" || !appStore ||
        typeof appStore.GetAppOverviewByAppID !== "function") {
      return null;
    }
    try {
      return Boolean(appStore.GetAppOverviewByAppID(id));
    } catch (e) {
      return null;
    }
  };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // The client keys shortcuts by either form of the id, so both are tried, signed first.
  const tried = [];
  for (const id of candidates) {
    tried.push(id);
    try {
      SteamClient.Apps.RemoveShortcut(id);
    } catch (e) {
      return { ok: false, error: String(e), tried };
    }
    // The app list updates asynchronously after RemoveShortcut.
    await sleep(350);
    // When presence cannot be checked the removal counts as done.
    if (stillPresent(id) !== true) {
      return { ok: true, removedAppid: id, tried, via: "steam-ui" };
    }
  }
  return { ok: false, error: "shortcut still present after RemoveShortcut", tried, via: "steam-ui" };
})()
