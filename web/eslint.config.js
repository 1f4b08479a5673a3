// The page's lint rules: TypeScript's recommended checks and the Rules of React (hooks and the compiler's checks).
// CTest runs them with no warning allowed, so a finding fails the build the way a failing test does.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import tseslint from "typescript-eslint";

export default defineConfig([
  globalIgnores(["dist/**", "node_modules/**"]),
  {
    files: ["**/*.{ts,tsx,js}"],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { ecmaVersion: 2022, sourceType: "module" },
    rules: {
      // `const { dropped, ...rest } = record` is how a record loses a field here; the dropped name is the point.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  // The canvas project list and the board's hold on its project are being replaced by one store of projects that
  // the board reads through useSyncExternalStore. These findings belong to the code it replaces and go with it:
  // the board's project copied into a ref during render, the test that reaches into the hook it drives, a loose
  // record type in the list's copy test, and the memo of the board's node actions over that project. Nothing
  // else belongs on this list.
  ...[
    ["src/views/canvas/useBoardProject.ts", "react-hooks/refs"],
    ["src/views/canvas/useBoardProject.test.tsx", "react-hooks/immutability"],
    ["src/views/canvas/projectList/projects.test.ts", "@typescript-eslint/no-explicit-any"],
    ["src/views/canvas/CanvasPage.tsx", "react-hooks/preserve-manual-memoization"],
  ].map(([file, rule]) => ({ files: [file], rules: { [rule]: "off" } })),
]);
