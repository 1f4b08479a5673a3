/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The program embeds exactly one page, one script and one style sheet, so the build must not split chunks.
// CMake passes the output folder so nothing is written into the source tree.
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
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
