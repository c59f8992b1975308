// The pages' settings file, read through the settings-store plugin. A value
// the page could not use reads as its default, so that a file edited by hand
// never keeps the page from coming alive.
export const SETTINGS = "settings.json";

export function asFlag(value, fallback) {
  return value === true || value === false ? value : fallback;
}

export function settingsFile(invoke) {
  const get = (key) => invoke("plugin:store|get", { name: SETTINGS, key });
  let open = false;
  return {
    get isOpen() {
      return open;
    },
    async open() {
      await invoke("plugin:store|load", { name: SETTINGS });
      open = true;
    },
    // The stored value; absent and null both read as undefined.
    async get(key) {
      const value = await get(key);
      return value ?? undefined;
    },
    async flag(key, fallback) {
      return asFlag(await get(key), fallback);
    },
    set: (key, value) => invoke("plugin:store|set", { name: SETTINGS, key, value }),
    save: () => invoke("plugin:store|save", { name: SETTINGS }),
  };
}
