"use strict";
// Every view as assistive technology and axe-core see it: no axe violation, text contrast,
// the focus ring when the page moves the focus, what a screen reader is told.

const fs = require("node:fs");
const {describe, it} = require("node:test");
const assert = require("node:assert/strict");
const {seitenTests, zustandMit, ergebnisMit, HINWEIS_A, LANGER_FEHLER} = require("./umgebung");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const datei = seitenTests();
let s;

function neu() {
  s = datei.neu();
  return s;
}

const KURZER_FEHLER = {
  titel: "Der Minecraft Launcher ist noch offen",
  text: "Bitte schließe den Launcher ganz.",
  technik: "Launcher-Prozess läuft",
};

async function installierenBis(z = zustandMit({})) {
  await s.starten(z);
  await s.seite.click("#knopf-installieren");
  await s.warteAufAnsicht("fortschritt");
}

// Every view and state the page tests reach, with the view it ends on.
const ANSICHTEN = [
  {name: "start, fresh", ansicht: "start", hin: () => s.starten(zustandMit({}))},
  {
    name: "start, all hints",
    ansicht: "start",
    hin: () => s.starten(
        zustandMit(
            {launcher_gefunden: false, launcher_laeuft: true, speicher: {gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_A}}),
        ),
  },
  {
    name: "start, installed",
    ansicht: "start",
    hin: () => s.starten(zustandMit({installiert: true, launcher_laeuft: true, speicher: {hinweis: HINWEIS_A}})),
  },
  {
    name: "dialog",
    ansicht: "start",
    hin: async () => {
      await s.starten(zustandMit({installiert: true}));
      await s.seite.click("#knopf-entfernen");
    },
  },
  {
    name: "progress, running",
    ansicht: "fortschritt",
    hin: async () => {
      await installierenBis();
      await s.melden({schritt: "java", zustand: "fertig", text: "Java 21 ist bereit", anteil: null});
      await s.melden({schritt: "neoforge", zustand: "laeuft", text: "Lade Bibliotheken …", anteil: 0.4});
    },
  },
  {
    name: "progress, skipped step",
    ansicht: "fortschritt",
    hin: async () => {
      await installierenBis();
      await s.melden({schritt: "java", zustand: "uebersprungen", text: "Nicht nötig", anteil: null});
      await s.melden({schritt: "neoforge", zustand: "uebersprungen", text: "Schon da", anteil: null});
      await s.melden({schritt: "automodpack", zustand: "laeuft", text: "AutoModpack wird geladen …", anteil: null});
    },
  },
  {
    name: "done",
    ansicht: "fertig",
    hin: async () => {
      await installierenBis();
      await s.antworten("installieren", ergebnisMit(HINWEIS_A));
    },
  },
  {
    name: "error, details closed",
    ansicht: "fehler",
    hin: async () => {
      await installierenBis();
      await s.ablehnen("installieren", KURZER_FEHLER);
    },
  },
  {
    name: "error, details open",
    ansicht: "fehler",
    hin: async () => {
      await installierenBis();
      await s.ablehnen("installieren", KURZER_FEHLER);
      await s.warteAufAnsicht("fehler");
      await s.seite.click("summary");
    },
  },
  {
    name: "error, long details",
    ansicht: "fehler",
    hin: async () => {
      await installierenBis();
      await s.ablehnen("installieren", LANGER_FEHLER);
      await s.warteAufAnsicht("fehler");
      await s.seite.click("summary");
    },
  },
  {
    name: "removed",
    ansicht: "entfernt",
    hin: async () => {
      await s.starten(zustandMit({installiert: true}));
      await s.seite.click("#knopf-entfernen");
      await s.seite.click("#knopf-entfernen-ja");
      await s.antworten("entfernen", null);
    },
  },
  {name: "no bridge", ansicht: "fehler", hin: () => s.oeffnen({bruecke: "aus"})},
  {
    name: "start, another window busy with the folder",
    ansicht: "start",
    hin: () => s.starten(zustandMit({ordner_belegt: true, launcher_laeuft: true, speicher: {hinweis: HINWEIS_A}})),
  },
];

// Waits until no entry animation runs any more (the running mark pulses for ever).
async function ruhig(seite) {
  await seite.evaluate(() => document.fonts.ready);
  await seite.waitForFunction(
      () => document.getAnimations().every((a) => a.animationName === "pochen" || a.playState === "finished"),
  );
}

async function axePruefen(seite) {
  await seite.evaluate(AXE);
  return seite.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ["violations"]});
    return r.violations.map((v) => ({id: v.id, ziele: v.nodes.map((n) => n.target.join(" "))}));
  });
}

// Contrast of every shown text against the pixels painted behind it: a screenshot with all text
// made transparent gives the background; each text's colour (with the opacity of its element and
// their ancestors) is laid over every pixel under its line boxes, and the worst pixel counts.
// Returns every text with its lowest ratio, lowest first.
async function kontraste(seite) {
  const ohneText = await seite.addStyleTag({
    content:
        "*, *::before, *::after { color: transparent !important; text-shadow: none !important; text-decoration-color: transparent !important; caret-color: transparent !important; }",
  });
  const grund = (await seite.screenshot()).toString("base64");
  await ohneText.evaluate((e) => e.remove());
  return seite.evaluate(async (png) => {
    const bild = new Image();
    bild.src = "data:image/png;base64," + png;
    await bild.decode();
    const leinwand = document.createElement("canvas");
    leinwand.width = bild.width;
    leinwand.height = bild.height;
    const g = leinwand.getContext("2d");
    g.drawImage(bild, 0, 0);
    const pixel = g.getImageData(0, 0, bild.width, bild.height).data;
    const rgba = (t) => t.match(/rgba?\(([^)]+)\)/)[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    const hell = ([r, g, b]) => {
      const k = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * k(r) + 0.7152 * k(g) + 0.0722 * k(b);
    };
    const verhaeltnis = (p, q) => {
      const [a, b] = [hell(p), hell(q)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    };
    const ergebnisse = [];
    const gehen = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let t = gehen.nextNode(); t; t = gehen.nextNode()) {
      if (!t.textContent.trim()) continue;
      const e = t.parentElement;
      if (!e.checkVisibility({opacityProperty: true, visibilityProperty: true})) continue;
      let deckkraft = 1;
      for (let x = e; x; x = x.parentElement) deckkraft *= Number(getComputedStyle(x).opacity);
      const [r, gr, b, a = 1] = rgba(getComputedStyle(e).color);
      const alpha = a * deckkraft;
      const bereich = document.createRange();
      bereich.selectNodeContents(t);
      // What a scrolling or clipping ancestor hides, and what lies under the dialog, is not seen.
      const klammern = [];
      for (let x = e; x; x = x.parentElement) {
        if (getComputedStyle(x).overflow !== "visible") klammern.push(x.getBoundingClientRect());
      }
      let schlechtester = Infinity;
      for (const roh of bereich.getClientRects()) {
        let [l, o, re, u] = [roh.left, roh.top, roh.right, roh.bottom];
        for (const c of klammern)
          [l, o, re, u] = [Math.max(l, c.left), Math.max(o, c.top), Math.min(re, c.right), Math.min(u, c.bottom)];
        if (re - l < 1 || u - o < 1) continue;
        const oben = document.elementFromPoint((l + re) / 2, (o + u) / 2);
        if (!oben || !(e.contains(oben) || oben.contains(e))) continue;
        const k = {left: l, top: o, right: re, bottom: u};
        for (let y = Math.max(0, Math.floor(k.top)); y < Math.min(bild.height, Math.ceil(k.bottom)); y++) {
          for (let x = Math.max(0, Math.floor(k.left)); x < Math.min(bild.width, Math.ceil(k.right)); x++) {
            const i = 4 * (y * bild.width + x);
            const unten = [pixel[i], pixel[i + 1], pixel[i + 2]];
            const vorne = [r, gr, b].map((c, j) => c * alpha + unten[j] * (1 - alpha));
            schlechtester = Math.min(schlechtester, verhaeltnis(vorne, unten));
          }
        }
      }
      if (schlechtester === Infinity) continue;
      ergebnisse.push({
        text: t.textContent.trim().slice(0, 40),
        wo: e.id || e.className || e.tagName,
        kontrast: Math.round(schlechtester * 100) / 100
      });
    }
    ergebnisse.sort((p, q) => p.kontrast - q.kontrast);
    return ergebnisse;
  }, grund);
}

describe("axe-core and contrast in every view", () => {
  for (const a of ANSICHTEN) {
    it(`${a.name}: no axe violation, every text at least 4.5:1`, async () => {
      neu();
      await a.hin();
      await s.warteAufAnsicht(a.ansicht);
      await ruhig(s.seite);
      const verstoesse = await axePruefen(s.seite);
      const k = await kontraste(s.seite);
      if (process.env.VILM_SEITE_MESSEN) {
        console.log(JSON.stringify({ansicht: a.name, verstoesse, niedrigster: k[0]}));
      }
      assert.deepEqual(verstoesse, []);
      assert.ok(k[0].kontrast >= 4.5, JSON.stringify(k[0]));
    });
  }
});

// What the live region said, line by line, from the moment this is called.
async function mithoeren(seite) {
  await seite.evaluate(() => {
    window.__gehoert = [];
    new MutationObserver((aenderungen) => {
      for (const a of aenderungen)
        for (const n of a.addedNodes) window.__gehoert.push(n.textContent);
    }).observe(document.getElementById("ansage"), {childList: true});
  });
}
const gehoert = (seite) => seite.evaluate(() => window.__gehoert.splice(0));
// The focused element as the accessibility tree names it.
const fokus = (seite) => seite.locator("*:focus").ariaSnapshot();

// Every event of a full install, as the back end sends them.
const GANZER_LAUF = [
  ["java", "laeuft", "Frage nach Java …", null],
  ...[1, 2, 3, 40].map((n) => ["java", "laeuft", `Lade Java … ${n} MB`, n / 40]),
  ["java", "laeuft", "Packe Java aus …", null],
  ["java", "fertig", "Java ist bereit (nur für die Einrichtung).", null],
  ["neoforge", "laeuft", "Lade NeoForge 21.1.226 …", null],
  ["neoforge", "laeuft", "Lade NeoForge …", 0.05],
  ["neoforge", "laeuft", "Lade NeoForge …", 0.1],
  ["neoforge", "laeuft", "Richte NeoForge ein – das dauert ein paar Minuten …", 0.1],
  ["neoforge", "laeuft", "Lade Bausteine von Minecraft und NeoForge …", 0.3],
  ["neoforge", "laeuft", "Lade Bausteine von Minecraft und NeoForge …", 0.4],
  ["neoforge", "laeuft", "Baue Minecraft für Mods um …", 0.8],
  ["neoforge", "fertig", "NeoForge 21.1.226 ist eingerichtet.", null],
  ["automodpack", "laeuft", "Prüfe AutoModpack …", null],
  ["automodpack", "laeuft", "Lade AutoModpack …", 0.5],
  ["automodpack", "fertig", "AutoModpack liegt bereit.", null],
  ["profil", "laeuft", "Trage Vilm-Tronk im Launcher ein …", null],
  ["profil", "fertig", "Profil „Vilm-Tronk“ mit 6 GB Speicher.", null],
  ["fertig", "fertig", "Alles bereit!", null],
];

describe("what a screen reader hears", () => {
  it("through a whole install: where the focus is, each progress text once, the step states and the result",
     async () => {
       neu();
       await s.starten(zustandMit({}));
       await mithoeren(s.seite);
       const protokoll = [["fokus", await fokus(s.seite)]];
       await s.seite.keyboard.press("Enter");
       await s.warteAufAnsicht("fortschritt");
       protokoll.push(["fokus", await fokus(s.seite)]);
       for (const [schritt, zustand, text, anteil] of GANZER_LAUF) {
         await s.melden({schritt, zustand, text, anteil});
         if (schritt === "neoforge" && anteil === 0.8) {
           protokoll.push(["schritte", await s.seite.locator("#schritte").ariaSnapshot()]);
           protokoll.push(["balken", await s.seite.getAttribute(".balken", "aria-valuenow")]);
         }
       }
       await s.antworten("installieren", ergebnisMit(null));
       await s.warteAufAnsicht("fertig");
       protokoll.push(["ansicht", await s.seite.locator("#ansicht-fertig").ariaSnapshot()]);
       protokoll.push(["fokus", await fokus(s.seite)]);
       const gesagt = await gehoert(s.seite);
       if (process.env.VILM_SEITE_MESSEN) console.log(JSON.stringify({gesagt, protokoll}, null, 1));

       assert.deepEqual(gesagt, [
         "Java holen: Frage nach Java …",
         "Java holen: Lade Java … 1 MB",
         "Java holen: Packe Java aus …",
         "Java holen: Java ist bereit (nur für die Einrichtung).",
         "NeoForge einrichten: Lade NeoForge 21.1.226 …",
         "NeoForge einrichten: Lade NeoForge …",
         "NeoForge einrichten: Richte NeoForge ein – das dauert ein paar Minuten …",
         "NeoForge einrichten: Lade Bausteine von Minecraft und NeoForge …",
         "NeoForge einrichten: Baue Minecraft für Mods um …",
         "NeoForge einrichten: NeoForge 21.1.226 ist eingerichtet.",
         "AutoModpack: Prüfe AutoModpack …",
         "AutoModpack: Lade AutoModpack …",
         "AutoModpack: AutoModpack liegt bereit.",
         "Profil anlegen: Trage Vilm-Tronk im Launcher ein …",
         "Profil anlegen: Profil „Vilm-Tronk“ mit 6 GB Speicher.",
         "Fertig: Alles bereit!",
         "Geschafft!",
       ]);
       const [start, lauf, schritte, balken, fertig, ende] = protokoll.map((p) => p[1]);
       assert.equal(start, "- button \"Installieren\"");
       assert.equal(lauf, "- heading \"Einen Moment, ich richte alles ein …\" [level=2]");
       assert.match(schritte, /strong: Java holen\n\s*- text: fertig Java ist bereit/);
       assert.match(schritte, /strong: NeoForge einrichten\n\s*- text: läuft Baue Minecraft für Mods um …/);
       assert.match(schritte, /strong: AutoModpack\n\s*- text: wartet/);
       assert.equal(balken, "60");
       assert.match(fertig, /^- region "Geschafft!"/);
       assert.equal(ende, "- button \"Minecraft Launcher öffnen\"");
     });

  it("a skipped step says so in words", async () => {
    neu();
    await installierenBis();
    await s.melden({schritt: "java", zustand: "uebersprungen", text: "Schon da – nicht nötig.", anteil: null});
    assert.match(
        await s.seite.locator("li[data-schritt=\"java\"]").ariaSnapshot(),
        /strong: Java holen\n\s*- text: übersprungen Schon da/);
  });

  const ERGEBNISSE = [
    {
      name: "an error: its title and text, and the view is named by its title",
      hin: async () => {
        await installierenBis();
        await mithoeren(s.seite);
        await s.ablehnen("installieren", KURZER_FEHLER);
      },
      ansicht: "fehler",
      gesagt: ["Der Minecraft Launcher ist noch offen. Bitte schließe den Launcher ganz."],
      region: "region \"Der Minecraft Launcher ist noch offen\"",
    },
    {
      name: "the removal's end",
      hin: async () => {
        await s.starten(zustandMit({installiert: true}));
        await mithoeren(s.seite);
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-ja");
        await s.antworten("entfernen", null);
      },
      ansicht: "entfernt",
      gesagt: ["Vilm-Tronk ist entfernt."],
      region: "region \"Vilm-Tronk ist entfernt.\"",
    },
    {
      name: "the same error twice in a row is said twice",
      hin: async () => {
        await installierenBis();
        await mithoeren(s.seite);
        await s.ablehnen("installieren", KURZER_FEHLER);
        await s.warteAufAnsicht("fehler");
        await s.seite.click("#knopf-nochmal");
        await s.ablehnen("installieren", KURZER_FEHLER);
      },
      ansicht: "fehler",
      gesagt: [
        "Der Minecraft Launcher ist noch offen. Bitte schließe den Launcher ganz.",
        "Der Minecraft Launcher ist noch offen. Bitte schließe den Launcher ganz.",
      ],
      region: "region \"Der Minecraft Launcher ist noch offen\"",
    },
  ];
  for (const f of ERGEBNISSE) {
    it(f.name, async () => {
      neu();
      await f.hin();
      await s.warteAufAnsicht(f.ansicht);
      assert.deepEqual(await gehoert(s.seite), f.gesagt);
      assert.ok((await s.seite.locator("#ansicht-" + f.ansicht).ariaSnapshot()).startsWith("- " + f.region));
    });
  }
});

// The outline a focused control shows, or null.
function ring(seite) {
  return seite.evaluate(() => {
    const e = document.activeElement;
    const c = getComputedStyle(e);
    return {id: e.id, ring: c.outlineStyle === "solid" ? `${c.outlineWidth} ${c.outlineColor}` : null};
  });
}
const GLUT_RING = "3px rgb(242, 193, 78)";

describe("the focus ring when the page moves the focus after the mouse", () => {
  const FAELLE = [
    {
      name: "„Entfernen“ clicked: „Abbrechen“ in the dialog",
      tun: async () => {
        await s.starten(zustandMit({installiert: true}));
        await s.seite.click("#knopf-entfernen");
      },
      fokus: "knopf-entfernen-nein",
    },
    {
      name: "„Entfernen“ clicked, Escape, Return: „Abbrechen“ again, and Tab to „Ja, entfernen“",
      tun: async () => {
        await s.starten(zustandMit({installiert: true}));
        await s.seite.click("#knopf-entfernen");
        await s.seite.keyboard.press("Escape");
        assert.deepEqual(await ring(s.seite), {id: "knopf-entfernen", ring: GLUT_RING});
        await s.seite.keyboard.press("Enter");
        assert.deepEqual(await ring(s.seite), {id: "knopf-entfernen-nein", ring: GLUT_RING});
        await s.seite.keyboard.press("Tab");
      },
      fokus: "knopf-entfernen-ja",
    },
    {
      name: "„Abbrechen“ clicked: back on „Entfernen“",
      tun: async () => {
        await s.starten(zustandMit({installiert: true}));
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-nein");
      },
      fokus: "knopf-entfernen",
    },
    {
      name: "„Installieren“ clicked and failed: „Nochmal versuchen“",
      tun: async () => {
        await installierenBis();
        await s.ablehnen("installieren", KURZER_FEHLER);
        await s.warteAufAnsicht("fehler");
      },
      fokus: "knopf-nochmal",
    },
    {
      name: "„Installieren“ clicked and done: „Minecraft Launcher öffnen“",
      tun: async () => {
        await installierenBis();
        await s.antworten("installieren", ergebnisMit(null));
        await s.warteAufAnsicht("fertig");
      },
      fokus: "knopf-oeffnen",
    },
  ];
  for (const f of FAELLE) {
    it(f.name, async () => {
      neu();
      await f.tun();
      assert.deepEqual(await ring(s.seite), {id: f.fokus, ring: GLUT_RING});
    });
  }

  it("the ring the page gave goes once the mouse moves the focus on", async () => {
    neu();
    await s.starten(zustandMit({installiert: true}));
    await s.seite.click("#knopf-entfernen");
    await s.seite.click("#knopf-entfernen-nein");
    await s.seite.click("#knopf-oeffnen-start");
    assert.deepEqual(await ring(s.seite), {id: "knopf-oeffnen-start", ring: null});
    assert.equal(await s.seite.getAttribute("#knopf-entfernen", "data-fokus"), null);
  });
});

describe("the technical details and the keyboard", () => {
  it("the long block is reached with Tab, shows its ring and scrolls with the arrow and page keys", async () => {
    neu();
    await installierenBis();
    await s.ablehnen("installieren", LANGER_FEHLER);
    await s.warteAufAnsicht("fehler");
    // From „Nochmal versuchen“ backwards: „Kopieren“ is hidden while closed, so the summary.
    await s.seite.keyboard.press("Shift+Tab");
    assert.equal(await s.seite.evaluate(() => document.activeElement.tagName), "SUMMARY");
    await s.seite.keyboard.press("Enter");
    await s.seite.keyboard.press("Tab");
    assert.deepEqual(await ring(s.seite), {id: "fehler-technik", ring: GLUT_RING});
    const technik = s.seite.locator("#fehler-technik");
    const hoehe = await technik.evaluate((e) => [e.scrollHeight, e.clientHeight]);
    assert.ok(hoehe[0] > hoehe[1], `the block must scroll for this test: ${hoehe}`);
    await s.seite.keyboard.press("ArrowDown");
    await s.seite.waitForFunction(() => document.getElementById("fehler-technik").scrollTop > 0);
    await s.seite.keyboard.press("End");
    await s.seite.waitForFunction(() => {
      const e = document.getElementById("fehler-technik");
      return e.scrollTop + e.clientHeight >= e.scrollHeight - 1;
    });
    assert.ok((await technik.ariaSnapshot()).startsWith("- region \"Was genau ist passiert?\""));
  });
});

describe("the technical details and the layout", () => {
  // The toggle event comes a task after the box opened; fitted only then, a frame would show the
  // buttons pushed out (and a test on a loaded machine would measure it).
  it("opening the long block fits it before the next frame", async () => {
    neu();
    await installierenBis();
    await s.ablehnen("installieren", LANGER_FEHLER);
    await s.warteAufAnsicht("fehler");
    const [hoch, platz] = await s.seite.evaluate(async () => {
      document.querySelector("#ansicht-fehler summary").click();
      await Promise.resolve();
      const a = document.getElementById("ansicht-fehler");
      return [a.scrollHeight, a.clientHeight];
    });
    assert.ok(hoch <= platz, `view content ${hoch}px in ${platz}px`);
  });
});
