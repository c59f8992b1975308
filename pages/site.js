// The product web site, shared by the support link and the update check.
export const WEBSITE = "https://calmora.app";
