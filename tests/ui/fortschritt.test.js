"use strict";
// Step list and overall bar for sequences of `fortschritt` events.

const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const { seitenTests, zustandMit, ergebnisMit } = require("./umgebung");

const datei = seitenTests();
let s;

function neu() {
  s = datei.neu();
  return s;
}

const m = (schritt, zustand, anteil = null, text = `${schritt} ${zustand}`) => ({ schritt, zustand, text, anteil });

// What the list and the bar show, read from the live page.
function bild(seite) {
  return seite.evaluate(() => {
    const balken = document.querySelector(".balken");
    const eintraege = {};
    for (const li of document.querySelectorAll("#schritte li")) {
      eintraege[li.dataset.schritt] = {
        klasse: li.className,
        text: li.querySelector("small").textContent,
        marke: getComputedStyle(li.querySelector(".marke"), "::after").content,
      };
    }
    return {
      wert: balken.getAttribute("aria-valuenow"),
      breite: document.getElementById("balken").style.width,
      eintraege,
    };
  });
}

async function installierenStarten() {
  neu();
  await s.starten(zustandMit({}));
  await s.seite.click("#knopf-installieren");
  await s.warteAufAufruf("installieren");
}

describe("overall bar", () => {
  // Each case: events in order, with the percentage the bar shows after each one.
  const faelle = [
    {
      name: "worked example: java done, neoforge at 10 %, then automodpack running",
      folge: [
        [m("java", "fertig"), 20],
        [m("neoforge", "laeuft", 0.1), 25],
        [m("automodpack", "laeuft"), 70],
      ],
    },
    {
      name: "a full run ends at 100 %",
      folge: [
        [m("java", "laeuft", 0), 0],
        [m("java", "laeuft", 0.5), 10],
        [m("java", "fertig"), 20],
        [m("neoforge", "laeuft", 0.333), 37],
        [m("neoforge", "fertig"), 70],
        [m("automodpack", "laeuft", 0.5), 78],
        [m("automodpack", "fertig"), 85],
        [m("profil", "laeuft"), 85],
        [m("profil", "fertig"), 95],
        [m("fertig", "fertig"), 100],
      ],
    },
    {
      name: "skipped steps count as full",
      folge: [
        [m("java", "uebersprungen"), 20],
        [m("neoforge", "uebersprungen"), 70],
        [m("automodpack", "laeuft", 0.5), 78],
        [m("fertig", "fertig"), 100],
      ],
    },
    {
      name: "anteil null keeps the previous value; a first null counts 0",
      folge: [
        [m("neoforge", "laeuft"), 20],
        [m("neoforge", "laeuft", 0.4), 40],
        [m("neoforge", "laeuft", null), 40],
        [m("neoforge", "laeuft", 0.6), 50],
        [m("neoforge", "laeuft"), 50],
      ],
    },
    {
      name: "a later step fills every earlier one that never reported",
      folge: [
        [m("profil", "laeuft", 0.5), 90],
        [m("fertig", "laeuft"), 95],
      ],
    },
    {
      name: "halves round upwards and fractions above 1 count as 1",
      folge: [
        [m("java", "laeuft", 0.025), 1],
        [m("java", "laeuft", 0.0225), 0],
        [m("java", "fertig"), 20],
        [m("neoforge", "laeuft", 0.05), 23],
        [m("neoforge", "laeuft", 1.5), 70],
      ],
    },
    {
      name: "events for unknown steps change nothing",
      folge: [
        [m("java", "laeuft", 0.5), 10],
        [m("server", "fertig"), 10],
        [m("", "laeuft", 1), 10],
      ],
    },
  ];

  for (const f of faelle) {
    it(f.name, async () => {
      await installierenStarten();
      assert.equal((await bild(s.seite)).wert, "0");
      for (const [ereignis, prozent] of f.folge) {
        await s.melden(ereignis);
        const b = await bild(s.seite);
        const wo = `${JSON.stringify(ereignis)}`;
        assert.equal(b.wert, String(prozent), wo);
        assert.equal(b.breite, `${prozent}%`, wo);
      }
    });
  }
});

describe("step list", () => {
  it("marks each step with its state and text; the earlier rows stay as they were", async () => {
    await installierenStarten();
    await s.melden(m("java", "laeuft", 0.2, "Java wird geladen …"));
    await s.melden(m("java", "fertig", null, "Java ist da"));
    await s.melden(m("neoforge", "uebersprungen", null, "NeoForge ist schon da"));
    await s.melden(m("profil", "laeuft", null, "Profil wird eingetragen"));
    const b = await bild(s.seite);
    assert.deepEqual(b.eintraege, {
      java: { klasse: "fertig", text: "Java ist da", marke: '"✓"' },
      neoforge: { klasse: "uebersprungen", text: "NeoForge ist schon da", marke: '"–"' },
      // Filled into the bar by the later event, but the row itself is not touched.
      automodpack: { klasse: "", text: "", marke: "none" },
      profil: { klasse: "laeuft", text: "Profil wird eingetragen", marke: "none" },
      fertig: { klasse: "", text: "", marke: "none" },
    });
    assert.equal(b.wert, "85");
  });

  it("a new run after a failure starts from an empty list and an empty bar", async () => {
    await installierenStarten();
    await s.melden(m("java", "fertig"));
    await s.melden(m("neoforge", "laeuft", 0.5));
    await s.ablehnen("installieren", { titel: "NeoForge ließ sich nicht einrichten", text: "x", technik: "y" });
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-nochmal");
    await s.warteAufAnsicht("fortschritt");
    const b = await bild(s.seite);
    assert.equal(b.wert, "0");
    assert.equal(b.breite, "0%");
    for (const e of Object.values(b.eintraege)) {
      assert.deepEqual(e, { klasse: "", text: "", marke: "none" });
    }
    await s.melden(m("neoforge", "laeuft"));
    assert.equal((await bild(s.seite)).wert, "20");
    await s.antworten("installieren", ergebnisMit(null));
    await s.warteAufAnsicht("fertig");
  });

  it("events arriving after the run keep the finished view", async () => {
    await installierenStarten();
    await s.antworten("installieren", ergebnisMit(null));
    await s.warteAufAnsicht("fertig");
    await s.melden(m("fertig", "fertig"));
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-fertig"]);
  });

  it("a step text longer than the row is cut with an ellipsis on one line", async () => {
    await installierenStarten();
    const lang =
      "NeoForge lädt Bibliotheken: net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar, " +
      "com/mojang/minecraft/1.21.1/minecraft-1.21.1-client.jar und noch viele mehr";
    await s.melden(m("neoforge", "laeuft", 0.3, lang));
    const z = await s.seite.evaluate(() => {
      const small = document.querySelector('li[data-schritt="neoforge"] small');
      const stil = getComputedStyle(small);
      return {
        text: small.textContent,
        abgeschnitten: small.scrollWidth > small.clientWidth,
        ellipse: stil.textOverflow,
        umbruch: stil.whiteSpace,
        hoehe: small.getBoundingClientRect().height,
        zeile: parseFloat(stil.lineHeight),
        breite: small.getBoundingClientRect().width,
      };
    });
    assert.equal(z.text, lang);
    assert.equal(z.abgeschnitten, true);
    assert.equal(z.ellipse, "ellipsis");
    assert.equal(z.umbruch, "nowrap");
    assert.ok(z.hoehe < 2 * z.zeile, `one line high, got ${z.hoehe}px`);
    assert.ok(z.breite <= 520, `at most 520px wide, got ${z.breite}px`);
  });
});
