
(async () => {
  const candidates = [/* app id as signed 32 bits, app id as unsigned */];
  // Runs inside the Steam client's shared context and takes one app out of every user
  // collection. A missing store is a result with ok false, never an exception.
  if (typeof collectionStore === "undefined" || !collectionStore) {
    return { ok: false, error: "collectionStore unavailable" };
  }

  // Collections hold apps as numbers or as objects of several shapes, depending on the client.
  const finiteNumber = (value) => typeof value === "number" && Number.isFinite(value);
  const appIdOf = (app) => {
    if (app === null || app === undefined) return null;
    if (finiteNumber(app)) return app;
    if (typeof app === "object") {
      const id = [app.appid, app.appId, app.m_nAppId].find((v) => v !== null && v !== undefined);
      return finiteNumber(id) ? id : null;
    }
    const number = Number(app);
    return Number.isFinite(number) ? number : null;
  };
  const matches = (id) =>
    id !== null &&
    (candidates.includes(id) || candidates.includes(id >>> 0) || candidates.includes(id | 0));
  const overview = (id) => {
    if (typeof appStore === "undefined" || !appStore ||
        typeof appStore.GetAppOverviewByAppID !== "function") {
      return null;
    }
    try {
      return appStore.GetAppOverviewByAppID(id) || null;
    } catch (e) {
      return null;
    }
  };
  const truthyElements = (list) => (Array.isArray(list) ? list.filter(Boolean) : []);
  // Either app list may be a getter that throws in some client versions.
  const appsOf = (collection) => {
    try {
      return truthyElements(collection.allApps || collection.m_rgApps || []);
    } catch (e) {
      try {
        return truthyElements(collection.m_rgApps);
      } catch (e2) {
        return [];
      }
    }
  };
  const messageOf = (e) =>
    e && typeof e.message === "string" && e.message !== "" ? e.message : String(e);

  // Collections the client manages itself; changing them would fight the client.
  const builtIn = ["local-install", "uncategorized", "type-music"];
  const removedFrom = [];
  const errors = [];
  for (const collection of Object.values(collectionStore.userCollections || {})) {
    if (!collection) continue;
    const id = collection.id || collection.m_strId;
    if (!id || builtIn.includes(id)) continue;
    const matched = [];
    for (const app of appsOf(collection)) {
      const appId = appIdOf(app);
      if (matches(appId) && !matched.includes(appId)) matched.push(appId);
    }
    if (matched.length === 0) continue;
    const name = collection.name || collection.m_strName || id;
    try {
      const overviews = matched.map(overview).filter((o) => o !== null);
      if (overviews.length > 0 && typeof collection.AsDragDropCollection === "function") {
        collection.AsDragDropCollection().RemoveApps(overviews);
        removedFrom.push({ id, name, via: "RemoveApps" });
        continue;
      }
      const resolvable = matched.filter((appId) => overview(appId) !== null);
      if (resolvable.length > 0 && typeof collectionStore.AddOrRemoveApp === "function") {
        collectionStore.AddOrRemoveApp(resolvable, false, id);
        removedFrom.push({ id, name, via: "AddOrRemoveApp" });
        continue;
      }
      errors.push({ id, name, error: "no resolvable overview for " + matched.join(",") });
    } catch (e) {
      errors.push({ id, name, error: messageOf(e) });
    }
  }

  // Let the client store the changed collections before the caller goes on.
  await new Promise((resolve) => setTimeout(resolve, 400));
  const error = errors.length > 0
    ? errors.map((e) => (e.name || e.id) + ": " + e.error).join("; ")
    : undefined;
  return { ok: errors.length === 0, removedFrom, errors, error, via: "steam-ui" };
})()
