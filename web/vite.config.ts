/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The program embeds every file of the build (src/shell/embed_assets.cmake) and serves it from its own scheme.
// The heavy views are scripts of their own, loaded on first use; the style sheet stays one file, loaded with
// the page, so a view never shows before its styles. CMake passes the output folder so nothing is written into
// the source tree.
export default defineConfig({
  plugins: [react()],
  base: "/",
  // The page imports one text of the program (the built-in image reverse instruction) from src/storage.
  server: { fs: { allow: [".", "../src/storage"] } },
  build: {
    outDir: process.env.VELMORA_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    cssCodeSplit: false,
    modulePreload: false,
    target: "es2022",
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
    // Whole pages rendered in jsdom take a few seconds when the machine is busy with a parallel build;
    // the default five seconds then fails tests that are only slow, not wrong.
    testTimeout: 20_000,
  },
});
