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

export function settingsFile(store) {
  let open = false;
  return {
    get isOpen() {
      return open;
    },
    async open() {
      await store.load(SETTINGS);
      open = true;
    },
    // The stored value; absent and null both read as undefined.
    async get(key) {
      const value = await store.get(SETTINGS, key);
      return value ?? undefined;
    },
    async count(key, fallback) {
      return asCount(await store.get(SETTINGS, key), fallback);
    },
    async flag(key, fallback) {
      return asFlag(await store.get(SETTINGS, key), fallback);
    },
    set: (key, value) => store.set(SETTINGS, key, value),
    save: () => store.save(SETTINGS),
  };
}
