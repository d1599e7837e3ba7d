import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts and the logo stay files of their own: the native program serves each from memory.
    assetsInlineLimit: 0,
    // dist/.vite/manifest.json: which chunks each window loads first (scripts/check-budget.mjs reads it).
    manifest: true,
  },
  test: {
    include: ["tests/unit/**/*.test.ts", "tests/unit/**/*.test.tsx"],
    environment: "node",
  },
});
