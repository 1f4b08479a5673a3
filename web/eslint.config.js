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
]);
