// The wrappers against the command index the native dispatcher is tested with:
// a key the native side does not read would lose the argument without a word.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { createCommandLayer } from "../../app/commands";
import { fakeShell } from "./fake-shell";

interface JsonArgument {
  key: string;
  kind: string;
  optional?: boolean;
}
/** A text names a parameter the native entry supplies itself (state, app, ...). */
type Parameter = string | JsonArgument;
interface IndexRow {
  name: string;
  mode: "sync" | "async";
  parameters: Parameter[];
}

const indexPath = join(import.meta.dirname, "..", "..", "..", "tests", "fixtures", "command-index.json");
const index: IndexRow[] = JSON.parse(readFileSync(indexPath, "utf8")).commands;
const jsonArguments = (row: IndexRow) => row.parameters.filter((p): p is JsonArgument => typeof p !== "string");

// Members of the layer that are the shell's own services, not commands.
const shellServices = new Set([
  "isDesktopShell",
  "appVersion",
  "listen",
  "openFileDialog",
  "saveFileDialog",
  "currentWindow",
  "onDragDrop",
]);

type Wrapper = (...args: unknown[]) => Promise<unknown>;

function wrappers(layer: ReturnType<typeof createCommandLayer>): Array<[string, Wrapper]> {
  return Object.entries(layer as unknown as Record<string, Wrapper>).filter(([name]) => !shellServices.has(name));
}

/** Calls one wrapper through a fake shell and returns what it sent. */
async function sent(wrapper: string, args: unknown[]) {
  const fake = fakeShell(new Proxy({}, { get: () => () => null }));
  const layer = createCommandLayer(() => fake.shell) as unknown as Record<string, Wrapper>;
  await layer[wrapper](...args);
  return fake.calls;
}

// Which command each wrapper sends, found by calling it.
async function commandOfEachWrapper(): Promise<Map<string, string>> {
  const out = new Map<string, string>();
  for (const [name] of wrappers(createCommandLayer(() => undefined))) {
    const calls = await sent(name, []);
    expect(calls, name).toHaveLength(1);
    out.set(name, calls[0].cmd);
  }
  return out;
}

describe("command layer against the command index", () => {
  it("the index lists 96 distinct commands", () => {
    expect(index).toHaveLength(96);
    expect(new Set(index.map((row) => row.name)).size).toBe(96);
  });

  it("has exactly one wrapper per command of the index", async () => {
    const commands = [...(await commandOfEachWrapper()).values()];
    expect(commands).toHaveLength(96);
    expect([...commands].sort()).toEqual(index.map((row) => row.name).sort());
  });

  it("every wrapper sends exactly the index's keys, in order, each holding its own argument", async () => {
    const byName = new Map(index.map((row) => [row.name, row]));
    const faults: string[] = [];
    for (const [wrapper, command] of await commandOfEachWrapper()) {
      const keys = jsonArguments(byName.get(command)!).map((a) => a.key);
      // One distinct value per argument: each must come out under the key of its position.
      const values = keys.map((key, i) => `value ${i} for ${key}`);
      const [call] = await sent(wrapper, values);
      const expected = Object.fromEntries(keys.map((key, i) => [key, values[i]]));
      if (JSON.stringify(call.args) !== JSON.stringify(expected)) {
        faults.push(`${wrapper} (${command}) sent ${JSON.stringify(call.args)}, the index reads ${JSON.stringify(keys)}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it("arguments a caller may leave out are optional in the index and go out as null", async () => {
    const byName = new Map(index.map((row) => [row.name, row]));
    const layer = createCommandLayer(() => undefined) as unknown as Record<string, Wrapper>;
    const faults: string[] = [];
    let defaulted = 0;
    for (const [wrapper, command] of await commandOfEachWrapper()) {
      const args = jsonArguments(byName.get(command)!);
      // A wrapper's length counts the parameters before the first one with a default.
      const given = layer[wrapper].length;
      if (given >= args.length) continue;
      const [call] = await sent(wrapper, args.slice(0, given).map((a) => `value for ${a.key}`));
      for (const a of args.slice(given)) {
        ++defaulted;
        if (!a.optional) faults.push(`${wrapper} leaves out ${a.key}, which ${command} requires`);
        if (!(a.key in call.args) || call.args[a.key] !== null) {
          faults.push(`${wrapper} sends ${a.key} as ${JSON.stringify(call.args[a.key])} when left out, not null`);
        }
      }
    }
    expect(faults).toEqual([]);
    expect(defaulted).toBeGreaterThan(0);
  });
});
