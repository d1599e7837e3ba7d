import { beforeAll, describe, expect, it } from "vitest";
import { englishOnlyKeys, sharedKeys } from "../../app/i18n/keys";
import {
  languages,
  loadMessageTable,
  messageTableFor,
  normalizeLanguage,
  textDirection,
  translate,
} from "../../app/i18n/languages";

const others = languages.filter((l) => l.code !== "en").map((l) => l.code);

describe("translation tables on demand", () => {
  it("English is there from the start; another language reads as English until its table arrives", async () => {
    expect(messageTableFor("en")).toBeDefined();
    expect(messageTableFor("fr")).toBeUndefined();
    expect(translate("fr", "navDevices")).toBe("Devices");
    const [first, second] = [loadMessageTable("fr"), loadMessageTable("fr")];
    await Promise.all([first, second]);
    expect(messageTableFor("fr")).toBeDefined();
    expect(translate("fr", "navDevices")).not.toBe("Devices");
  });
});

describe("translations", () => {
  beforeAll(() => Promise.all(others.map(loadMessageTable)));

  it("English carries the 249 keys, no more", () => {
    expect(sharedKeys).toHaveLength(151);
    expect(englishOnlyKeys).toHaveLength(98);
    expect(new Set([...sharedKeys, ...englishOnlyKeys]).size).toBe(249);
    expect(Object.keys(messageTableFor("en")!).sort()).toEqual([...sharedKeys, ...englishOnlyKeys].sort());
  });

  const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

  it.each(others)("%s carries exactly the shared keys, with English's placeholders and line count", (code) => {
    const table = messageTableFor(code) as Record<string, string>;
    const english = messageTableFor("en") as Record<string, string>;
    expect(Object.keys(table).sort()).toEqual([...sharedKeys].sort());
    for (const key of sharedKeys) {
      expect(table[key].trim(), `${code}.${key}`).not.toBe("");
      expect(placeholders(table[key]), `${code}.${key}`).toEqual(placeholders(english[key]));
      expect(table[key].split("\n").length, `${code}.${key}`).toBe(english[key].split("\n").length);
    }
    for (const key of ["tsGuideSameAccountSteps", "tsGuideSharedAccountSteps"])
      table[key].split("\n").forEach((line, i) => expect(line.startsWith(`${i + 1}. `), `${code}.${key}`).toBe(true));
  });

  it("offers the nine languages in selector order with their directions", () => {
    expect(languages.map((l) => `${l.code}:${l.name}:${l.dir}`)).toEqual([
      "en:English:ltr",
      "es:Español:ltr",
      "fr:Français:ltr",
      "de:Deutsch:ltr",
      "pt:Português:ltr",
      "zh:中文:ltr",
      "ur:اردو:rtl",
      "ar:العربية:rtl",
      "hi:हिन्दी:ltr",
    ]);
    for (const l of languages) expect(textDirection(l.code)).toBe(l.dir);
  });

  it.each([
    ["en", "en"],
    ["de", "de"],
    ["EN", "en"],
    ["jp", "en"],
    [null, "en"],
    [undefined, "en"],
    [" fr", "en"],
  ])("normalizeLanguage(%s) is %s", (value, code) => expect(normalizeLanguage(value)).toBe(code));

  it("falls back to English, then to the key itself", () => {
    expect(translate("de", "navRelay")).toBe("Relay");
    expect(translate("de", "navDevices")).toBe("Geräte");
    expect(translate("ar", "deviceCount", { count: 2 })).toContain("2");
    expect(translate("en", "fooBar")).toBe("fooBar");
    expect(translate("hi", "fooBar")).toBe("fooBar");
  });

  it("fills every occurrence of a placeholder and leaves unknown ones alone", () => {
    expect(translate("en", "deviceCount", { count: 3 })).toBe("3 device(s)");
    expect(translate("en", "apkInstalledOn", { count: 2 })).toBe("Installed 2 APK(s) on {target}");
    expect(translate("en", "switchThemeTo", { theme: "Medium", unused: "x" })).toBe("Switch to Medium theme");
    expect(translate("en", "{a}{a}", { a: 1 })).toBe("11");
  });

  it("keeps the guide steps on numbered lines", () => {
    expect(translate("en", "tsGuideSameAccountSteps").split("\n").map((l) => l.slice(0, 3))).toEqual(["1. ", "2. ", "3. ", "4. "]);
    expect(translate("en", "tsGuideSharedAccountSteps").split("\n")).toHaveLength(5);
  });
});
