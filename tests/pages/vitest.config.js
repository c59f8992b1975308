import { fileURLToPath } from "node:url";

// The program serves "site.js" itself; the page tests get theirs from here.
export default {
  resolve: {
    alias: [{ find: /^(\.\/|\.\.\/\.\.\/pages\/)site\.js$/, replacement: fileURLToPath(new URL("./site.js", import.meta.url)) }],
  },
};
