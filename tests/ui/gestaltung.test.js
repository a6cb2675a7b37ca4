"use strict";
// Layout in the fixed 720 × 520 window, accessibility, motion, selection, fonts, resources,
// and a screenshot of every view for a person to look at.

const path = require("node:path");
const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const {
  BREITE,
  HOEHE,
  seitenTests,
  zustandMit,
  ergebnisMit,
  HINWEIS_A,
  LANGER_FEHLER,
  bildOrdner,
} = require("./umgebung");

const datei = seitenTests();
let s;

function neu() {
  s = datei.neu();
  return s;
}

const LANGER_SCHRITT =
  "Lade net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar und viele weitere Bibliotheken";

// Every scenario brings the page into one view with the longest content it can get there.
const SZENARIEN = [
  {
    bild: "start-frisch",
    ansicht: "start",
    herstellen: async () => s.starten(zustandMit({}), { bewegung: "reduce" }),
  },
  {
    bild: "start-eingerichtet-hinweise",
    ansicht: "start",
    herstellen: async () =>
      s.starten(
        zustandMit({
          installiert: true,
          launcher_gefunden: false,
          launcher_laeuft: true,
          speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_A },
        }),
        { bewegung: "reduce" },
      ),
  },
  {
    ansicht: "start",
    name: "start, not installed, both warnings and the longest memory hint",
    herstellen: async () =>
      s.starten(
        zustandMit({
          launcher_gefunden: false,
          launcher_laeuft: true,
          speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_A },
        }),
        { bewegung: "reduce" },
      ),
  },
  {
    ansicht: "start",
    name: "start, installed, launcher open and the longest memory hint",
    herstellen: async () =>
      s.starten(
        zustandMit({ installiert: true, launcher_laeuft: true, speicher: { hinweis: HINWEIS_A } }),
        { bewegung: "reduce" },
      ),
  },
  {
    bild: "fortschritt-70",
    ansicht: "fortschritt",
    herstellen: async () => {
      await s.starten(zustandMit({}), { bewegung: "reduce" });
      await s.seite.click("#knopf-installieren");
      await s.melden({ schritt: "java", zustand: "fertig", text: "Java 21 ist bereit", anteil: null });
      await s.melden({ schritt: "neoforge", zustand: "laeuft", text: LANGER_SCHRITT, anteil: 0.1 });
      await s.melden({ schritt: "automodpack", zustand: "laeuft", text: "AutoModpack wird geladen …", anteil: null });
    },
  },
  {
    ansicht: "fortschritt",
    name: "progress with a long text in every row",
    herstellen: async () => {
      await s.starten(zustandMit({}), { bewegung: "reduce" });
      await s.seite.click("#knopf-installieren");
      for (const schritt of ["java", "neoforge", "automodpack", "profil", "fertig"]) {
        await s.melden({ schritt, zustand: "laeuft", text: LANGER_SCHRITT, anteil: 0.5 });
      }
    },
  },
  {
    bild: "fertig",
    ansicht: "fertig",
    herstellen: async () => {
      await s.starten(zustandMit({}), { bewegung: "reduce" });
      await s.seite.click("#knopf-installieren");
      await s.antworten("installieren", ergebnisMit(HINWEIS_A));
    },
  },
  {
    bild: "fehler-details",
    ansicht: "fehler",
    herstellen: async () => {
      await s.starten(zustandMit({}), { bewegung: "reduce" });
      await s.seite.click("#knopf-installieren");
      await s.ablehnen("installieren", LANGER_FEHLER);
      await s.warteAufAnsicht("fehler");
      await s.seite.click("summary");
    },
  },
  {
    ansicht: "fehler",
    name: "error with the longest title and text, details open",
    herstellen: async () => {
      await s.oeffnen({ bewegung: "reduce" });
      await s.ablehnen("zustand", {
        ...LANGER_FEHLER,
        titel: "Die Profil-Datei des Launchers ist durcheinander",
      });
      await s.warteAufAnsicht("fehler");
      await s.seite.click("summary");
    },
  },
  {
    bild: "entfernt",
    ansicht: "entfernt",
    herstellen: async () => {
      await s.starten(zustandMit({ installiert: true }), { bewegung: "reduce" });
      await s.seite.click("#knopf-entfernen");
      await s.seite.click("#knopf-entfernen-ja");
      await s.antworten("entfernen", null);
    },
  },
  {
    bild: "dialog",
    ansicht: "start",
    dialog: true,
    herstellen: async () => {
      await s.starten(zustandMit({ installiert: true, speicher: { hinweis: HINWEIS_A } }), { bewegung: "reduce" });
      await s.seite.click("#knopf-entfernen");
    },
  },
];

// Sizes that show scrolling or clipping, read from the live page.
function vermessen(seite) {
  return seite.evaluate(() => {
    const d = document.documentElement;
    const ansicht = [...document.querySelectorAll("section.ansicht")].find((a) => !a.hidden);
    const draussen = [];
    for (const e of document.querySelectorAll("body *")) {
      if (!e.checkVisibility()) continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        draussen.push(e.id || e.className || e.tagName);
      }
    }
    let oben = Infinity;
    let unten = -Infinity;
    for (const e of ansicht.querySelectorAll("*")) {
      if (!e.checkVisibility()) continue;
      const r = e.getBoundingClientRect();
      if (r.height === 0) continue;
      oben = Math.min(oben, r.top);
      unten = Math.max(unten, r.bottom);
    }
    return {
      dokument: [d.scrollWidth, d.scrollHeight, document.body.scrollWidth, document.body.scrollHeight],
      ansicht: { hoch: ansicht.scrollHeight, platz: ansicht.clientHeight, breit: ansicht.scrollWidth, breite: ansicht.clientWidth },
      draussen,
      oben,
      unten,
      kopfUnten: document.querySelector(".kopf").getBoundingClientRect().bottom,
      fussOben: document.getElementById("fuss").getBoundingClientRect().top,
    };
  });
}

describe("layout in the 720 × 520 window", () => {
  for (const sz of SZENARIEN) {
    it(`${sz.name || sz.bild}: nothing scrolls or is clipped`, async () => {
      neu();
      await sz.herstellen();
      await s.warteAufAnsicht(sz.ansicht);
      await s.seite.evaluate(() => document.fonts.ready);
      assert.equal(await s.seite.isVisible("#dialog-entfernen"), sz.dialog === true);
      const m = await vermessen(s.seite);
      assert.deepEqual(m.dokument, [BREITE, HOEHE, BREITE, HOEHE]);
      assert.ok(m.ansicht.hoch <= m.ansicht.platz, `view content ${m.ansicht.hoch}px in ${m.ansicht.platz}px`);
      assert.ok(m.ansicht.breit <= m.ansicht.breite, `view content ${m.ansicht.breit}px wide`);
      assert.deepEqual(m.draussen, []);
      assert.ok(m.oben >= m.kopfUnten, `content starts at ${m.oben}, header ends at ${m.kopfUnten}`);
      assert.ok(m.unten <= m.fussOben, `content ends at ${m.unten}, footer starts at ${m.fussOben}`);
      const ordner = bildOrdner();
      if (ordner && sz.bild) {
        await s.seite.screenshot({ path: path.join(ordner, sz.bild + ".png") });
      }
    });
  }
});

// Accessibility record of one element, as Chromium builds it.
async function barrierefrei(seite, selektor) {
  const cdp = await seite.context().newCDPSession(seite);
  try {
    const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: selektor });
    const { node } = await cdp.send("DOM.describeNode", { nodeId });
    await cdp.send("Accessibility.enable");
    const { nodes } = await cdp.send("Accessibility.getFullAXTree", {});
    const k = nodes.find((n) => n.backendDOMNodeId === node.backendNodeId);
    if (!k) return null;
    const eigenschaften = Object.fromEntries((k.properties || []).map((p) => [p.name, p.value.value]));
    return {
      ignoriert: k.ignored,
      rolle: k.role && k.role.value,
      name: k.name && k.name.value,
      beschreibung: k.description && k.description.value,
      wert: k.value && k.value.value,
      ...eigenschaften,
    };
  } finally {
    await cdp.detach();
  }
}

describe("accessibility", () => {
  it("the progress bar reports its value", async () => {
    neu();
    await s.starten();
    await s.seite.click("#knopf-installieren");
    await s.melden({ schritt: "java", zustand: "fertig", text: "", anteil: null });
    await s.melden({ schritt: "neoforge", zustand: "laeuft", text: "", anteil: 0.1 });
    const a = await barrierefrei(s.seite, ".balken");
    assert.equal(a.rolle, "progressbar");
    assert.equal(a.valuemin, 0);
    assert.equal(a.valuemax, 100);
    assert.equal(a.wert, 25);
  });

  it("the dialog is an alertdialog labelled by its title and described by its text", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-entfernen");
    const a = await barrierefrei(s.seite, ".dialog");
    assert.equal(a.rolle, "alertdialog");
    assert.equal(a.name, "Wirklich entfernen?");
    assert.equal(
      a.beschreibung,
      "Das Profil „Vilm-Tronk“ und sein Spielordner werden gelöscht – auch Welten, die du dort im " +
        "Einzelspieler gebaut hast. Auf dem Server bleibt alles stehen.",
    );
    assert.equal(await s.seite.evaluate(() => document.activeElement.textContent), "Abbrechen");
  });

  it("the separator of the maintenance row is hidden from assistive technology and the logo is decoration", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    // Chromium leaves such nodes out of the tree or marks them ignored.
    const a = await barrierefrei(s.seite, "#wartung span");
    assert.ok(a === null || a.ignoriert === true, JSON.stringify(a));
    const knopf = await barrierefrei(s.seite, "#knopf-reparieren");
    assert.deepEqual([knopf.rolle, knopf.name], ["button", "Reparieren"]);
    assert.equal(await s.seite.getAttribute(".logo", "alt"), "");
  });

  it("keyboard focus shows an outline in the glow colour", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.keyboard.press("Tab");
    const stil = await s.seite.evaluate(() => {
      const c = getComputedStyle(document.activeElement);
      return [document.activeElement.id, c.outlineStyle, c.outlineWidth, c.outlineColor, c.outlineOffset];
    });
    assert.deepEqual(stil.slice(1), ["solid", "3px", "rgb(242, 193, 78)", "3px"]);
  });
});

describe("motion", () => {
  async function bewegung(modus) {
    neu();
    await s.starten(zustandMit({ installiert: true }), { bewegung: modus });
    await s.seite.click("#knopf-reparieren");
    await s.melden({ schritt: "java", zustand: "laeuft", text: "", anteil: 0.5 });
    const werte = await s.seite.evaluate(() => {
      const c = (q) => getComputedStyle(document.querySelector(q));
      return {
        ansicht: c("#ansicht-fortschritt").animationName,
        marke: c('li[data-schritt="java"] .marke').animationName,
        balken: c("#balken").transitionDuration,
        zeile: c('li[data-schritt="java"]').transitionDuration,
        knopf: c("#knopf-installieren").transitionDuration,
      };
    });
    return werte;
  }

  it("views enter, the running mark pulses and the bar eases", async () => {
    const w = await bewegung("no-preference");
    assert.equal(w.ansicht, "herein");
    assert.equal(w.marke, "pochen");
    assert.equal(w.balken, "0.3s");
    assert.equal(w.zeile, "0.2s");
    assert.equal(w.knopf, "0.08s, 0.12s, 0.12s");
  });

  it("with reduced motion every animation and transition is off", async () => {
    const w = await bewegung("reduce");
    assert.deepEqual(w, { ansicht: "none", marke: "none", balken: "0s", zeile: "0s", knopf: "0s" });
  });
});

describe("selection and the hidden rule", () => {
  it("only the technical text can be selected with the mouse", async () => {
    neu();
    await s.oeffnen();
    await s.ablehnen("zustand", LANGER_FEHLER);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("summary");
    const ausgewaehlt = {};
    for (const ziel of ["#fehler-titel", "#fehler-text", "h1", ".unterzeile", "#knopf-zurueck", "#knopf-kopieren"]) {
      await s.seite.evaluate(() => window.getSelection().removeAllRanges());
      await s.seite.click(ziel, { clickCount: 3 });
      ausgewaehlt[ziel] = await s.seite.evaluate(() => String(window.getSelection()));
    }
    assert.deepEqual(Object.values(ausgewaehlt), ["", "", "", "", "", ""], JSON.stringify(ausgewaehlt));
    await s.seite.click("#fehler-technik", { clickCount: 3, position: { x: 30, y: 12 } });
    const auswahl = await s.seite.evaluate(() => String(window.getSelection()));
    assert.ok(auswahl.startsWith("Zeile 1: /Users/kim/"), auswahl);
  });

  it("an element with `hidden` is never shown, whatever display its class has", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    const sichtbar = await s.seite.evaluate(() => {
      for (const q of [".knoepfe", "#wartung", "#schritte", ".balken", ".anleitung", ".dialog"]) {
        document.querySelector(q).hidden = true;
      }
      return [...document.querySelectorAll("[hidden]")]
        .filter((e) => getComputedStyle(e).display !== "none")
        .map((e) => e.id || e.className);
    });
    assert.deepEqual(sichtbar, []);
  });
});

describe("fonts and resources", () => {
  async function schriften(seite, selektor) {
    const cdp = await seite.context().newCDPSession(seite);
    try {
      await cdp.send("DOM.enable");
      await cdp.send("CSS.enable");
      const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: selektor });
      return (await cdp.send("CSS.getPlatformFontsForNode", { nodeId })).fonts;
    } finally {
      await cdp.detach();
    }
  }

  it("loads only its own files, with no policy violation", async () => {
    neu();
    await s.starten(zustandMit({}));
    await s.seite.evaluate(() => document.fonts.ready);
    await s.seite.waitForFunction(() => document.querySelector(".logo").complete);
    const geladen = await s.seite.evaluate(() => ({
      logo: document.querySelector(".logo").naturalWidth,
      schriften: [...document.fonts].map((f) => `${f.family} ${f.status}`).sort(),
      csp: window.__csp,
    }));
    assert.ok(geladen.logo > 0);
    assert.deepEqual(geladen.schriften, ["Nunito loaded", "Pixelify Sans loaded"]);
    assert.deepEqual(geladen.csp, []);
    const anfragen = s.tab.anfragen.filter((a) => !a.url.endsWith("/favicon.ico"));
    const pfade = anfragen.map((a) => new URL(a.url).pathname).sort();
    for (const datei of ["/index.html", "/app.js", "/stil.css", "/bild/vilm-icon.svg", "/fonts/nunito.woff2", "/fonts/pixelify-sans.woff2"]) {
      assert.ok(pfade.includes(datei), `${datei} requested`);
    }
    for (const a of anfragen) {
      assert.equal(new URL(a.url).origin, datei.umgebung.basis, a.url);
      assert.equal(a.status, 200, a.url);
    }
  });

  it("the name uses Pixelify Sans, the text Nunito; arrow and tick fall back to a system font cleanly", async () => {
    neu();
    await s.starten(zustandMit({}));
    await s.seite.evaluate(() => document.fonts.ready);
    const kopf = await schriften(s.seite, "h1");
    assert.deepEqual(kopf.map((f) => [f.isCustomFont, f.familyName.startsWith("Pixelify Sans")]), [[true, true]]);
    // Layout must have run before Chromium can tell which font drew the text.
    await s.seite.evaluate(
      () =>
        new Promise((fertig) => {
          document.getElementById("start-text").textContent = "„“–…·’→✓";
          requestAnimationFrame(() => requestAnimationFrame(fertig));
        }),
    );
    const typo = await schriften(s.seite, "#start-text");
    const eigene = typo.filter((f) => f.isCustomFont);
    const andere = typo.filter((f) => !f.isCustomFont);
    assert.deepEqual(eigene.map((f) => [f.familyName.startsWith("Nunito"), f.glyphCount]), [[true, 6]], JSON.stringify(typo));
    // → and ✓ are not in the Latin subset: the system's sans-serif draws them, no missing glyph.
    assert.equal(andere.reduce((n, f) => n + f.glyphCount, 0), 2, JSON.stringify(typo));
  });
});
