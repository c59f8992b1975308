// The pages' settings file, read through the settings-store plugin. A value
// the core or the page could not use reads as its default, so that a file
// edited by hand never keeps the page from coming alive.
export const SETTINGS = "settings.json";

// Whole numbers the core takes as they are (it refuses fractions, negative
// numbers and anything past what a page can send exactly).
export function asCount(value, fallback) {
  return Number.isSafeInteger(value) && value >= 0 ? value : fallback;
}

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
    async count(key, fallback) {
      return asCount(await get(key), fallback);
    },
    async flag(key, fallback) {
      return asFlag(await get(key), fallback);
    },
    set: (key, value) => invoke("plugin:store|set", { name: SETTINGS, key, value }),
    save: () => invoke("plugin:store|save", { name: SETTINGS }),
  };
}
