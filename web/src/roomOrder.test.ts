// The page's rooms and the way their imports point. A room imports only itself and the rooms before it in
// ROOMS, and no file reaches itself again through its imports (a circle makes its modules' start order depend
// on which one is imported first).
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const ROOMS = ["lib", "ui", "bridge", "platform", "state", "views"] as const;

const SOURCE_ROOT = resolve(__dirname);
const SOURCE_FILE = /\.(ts|tsx)$/;
const TEST_FILE = /\.test\.(ts|tsx)$/;
// Static imports and re-exports, and import() calls: the text between the quotes.
const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+"([^"]+)"|(?:^|\n)\s*import\s+"([^"]+)"|import\(\s*"([^"]+)"\s*\)/g;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE_FILE.test(entry.name) && !TEST_FILE.test(entry.name) ? [path] : [];
  });
}

// The page's own files an import names (packages and assets are none of the rooms' business).
function importedFiles(file: string, known: ReadonlySet<string>): string[] {
  const text = readFileSync(file, "utf8");
  const named = [...text.matchAll(IMPORT)].map((match) => match[1] ?? match[2] ?? match[3]);
  return named
    .filter((specifier) => specifier.startsWith("."))
    .map((specifier) => {
      const base = resolve(dirname(file), specifier);
      return [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find((path) => known.has(path));
    })
    .filter((path): path is string => path !== undefined);
}

const roomOf = (file: string) => relative(SOURCE_ROOT, file).split("/")[0];
const rankOf = (file: string) => ROOMS.indexOf(roomOf(file) as (typeof ROOMS)[number]);

// Every circle of imports, as the files on it (Tarjan's strongly connected components).
function circles(graph: ReadonlyMap<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  const visit = (file: string) => {
    index.set(file, index.size);
    low.set(file, index.get(file)!);
    stack.push(file);
    onStack.add(file);
    for (const next of graph.get(file) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(file, Math.min(low.get(file)!, low.get(next)!));
      } else if (onStack.has(next)) low.set(file, Math.min(low.get(file)!, index.get(next)!));
    }
    if (low.get(file) !== index.get(file)) return;
    const component: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      component.push(member);
    } while (member !== file);
    if (component.length > 1 || (graph.get(file) ?? []).includes(file)) found.push(component);
  };
  for (const file of graph.keys()) if (!index.has(file)) visit(file);
  return found;
}

describe("the page's rooms", () => {
  const files = sourceFiles(SOURCE_ROOT);
  const known = new Set(files);
  const graph = new Map(files.map((file) => [file, importedFiles(file, known)]));
  const name = (file: string) => relative(SOURCE_ROOT, file);

  it("reads the page's imports", () => {
    // A reader that found nothing would pass every check below.
    expect([...graph.values()].flat().length).toBeGreaterThan(files.length);
  });

  it("import only from their own room and the rooms before it", () => {
    const backwards = files.flatMap((file) =>
      (graph.get(file) ?? [])
        .filter((imported) => rankOf(file) >= 0 && rankOf(imported) > rankOf(file))
        .map((imported) => `${name(file)} -> ${name(imported)}`),
    );
    expect(backwards).toEqual([]);
  });

  it("hold no circle of imports", () => {
    expect(circles(graph).map((circle) => circle.map(name).sort())).toEqual([]);
  });
});
