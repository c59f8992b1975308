// The product web site as the page tests see it; the program serves the
// pages its own, from the build setting.
export const WEBSITE = "https://calmora.test";
