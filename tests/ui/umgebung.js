"use strict";
// Shared set-up of the page tests: the real ui/ files from a loopback server with the window's
// content security policy, Debian's Chromium, and a scripted stand-in for the window shell's bridge.

const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");
const { before, after, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const { chromium } = require("playwright-core");

const UI = path.resolve(__dirname, "../../ui");
const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:";
const BREITE = 720;
const HOEHE = 520;

const TYPEN = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
};

// Serves exactly the files under ui/, nothing above it; every answer carries the policy.
function serverStarten() {
  const server = http.createServer((req, res) => {
    const pfad = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const datei = path.join(UI, pfad === "/" ? "index.html" : pfad);
    res.setHeader("Content-Security-Policy", CSP);
    if (!datei.startsWith(UI + path.sep) || !fs.existsSync(datei) || !fs.statSync(datei).isFile()) {
      res.statusCode = 404;
      res.end("nicht gefunden");
      return;
    }
    res.setHeader("Content-Type", TYPEN[path.extname(datei)] || "application/octet-stream");
    res.end(fs.readFileSync(datei));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

function browserStarten() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    timeout: 0,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Runs in the page before app.js. Every call waits until the test answers or rejects it.
// The query of the page address picks the variant: "?bruecke=aus" leaves the object out,
// "?bruecke=kaputt" gives an object without the call functions.
function fakeBruecke() {
  window.__csp = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__csp.push(e.violatedDirective + " " + e.blockedURI));
  const variante = new URLSearchParams(location.search).get("bruecke");
  if (variante === "aus") return;
  if (variante === "kaputt") {
    window.vilmBruecke = { aufruf: "kaputt" };
    return;
  }
  const protokoll = { aufrufe: [], offen: [], handler: {}, geschlossen: 0 };
  window.__bruecke = protokoll;
  window.vilmBruecke = {
    aufruf(befehl, args) {
      protokoll.aufrufe.push({ befehl, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      return new Promise((resolve, reject) => protokoll.offen.push({ befehl, resolve, reject }));
    },
    abonniere(ereignis, handler) {
      (protokoll.handler[ereignis] = protokoll.handler[ereignis] || []).push(handler);
      return Promise.resolve();
    },
  };
  // Chromium lets a script close only windows it opened itself; the window shell closes its own.
  window.close = () => {
    protokoll.geschlossen += 1;
  };
}

// A browser context with one page and the fake bridge. Creating a page is the slow part on a
// busy machine, so the tests of one file share one such tab unless they need their own rights.
async function tabOeffnen(browser, rechte, basis) {
  const kontext = await browser.newContext({ viewport: { width: BREITE, height: HOEHE } });
  // Waits are for states, never for time: a loaded machine only makes them longer. The test's
  // own time limit (ctest) ends a wait that never comes.
  kontext.setDefaultTimeout(0);
  if (rechte.length > 0) {
    await kontext.grantPermissions(rechte, { origin: basis });
  }
  const seite = await kontext.newPage();
  const tab = { kontext, seite, fehler: [], anfragen: [] };
  seite.on("requestfinished", async (r) => {
    const antwort = await r.response();
    tab.anfragen.push({ url: r.url(), status: antwort ? antwort.status() : 0 });
  });
  seite.on("requestfailed", (r) => tab.anfragen.push({ url: r.url(), status: -1 }));
  seite.on("pageerror", (e) => tab.fehler.push(String(e)));
  seite.on("console", (m) => {
    // Chromium asks for a favicon on its own; the window shell does not.
    if (m.type() === "error" && !m.location().url.endsWith("/favicon.ico")) tab.fehler.push(m.text());
  });
  await seite.addInitScript(fakeBruecke);
  return tab;
}

class Sitzung {
  constructor(umgebung) {
    this.umgebung = umgebung;
    this.browser = umgebung.browser;
    this.basis = umgebung.basis;
  }

  // Loads the page afresh at 720 × 520. `bruecke`: "fake", "aus" or "kaputt".
  // `zwischenablage` "gesperrt" denies clipboard access, as a locked-down system would.
  async oeffnen({ bruecke = "fake", rechte = [], bewegung = "no-preference", zwischenablage = "" } = {}) {
    if (rechte.length > 0 || zwischenablage === "gesperrt") {
      this.eigenerTab = await tabOeffnen(this.browser, rechte, this.basis);
      this.tab = this.eigenerTab;
      if (zwischenablage === "gesperrt") {
        await this.zwischenablageSperren();
      }
    } else {
      if (!this.umgebung.geteilt) {
        this.umgebung.geteilt = await tabOeffnen(this.browser, [], this.basis);
      }
      this.tab = this.umgebung.geteilt;
    }
    this.kontext = this.tab.kontext;
    this.seite = this.tab.seite;
    this.tab.fehler.length = 0;
    this.tab.anfragen.length = 0;
    await this.seite.emulateMedia({ reducedMotion: bewegung });
    await this.seite.goto(`${this.basis}/index.html?bruecke=${bruecke}`, { waitUntil: "domcontentloaded" });
    return this.seite;
  }

  get konsolenfehler() {
    return this.tab ? [...this.tab.fehler] : [];
  }

  async zwischenablageSperren() {
    const cdp = await this.browser.newBrowserCDPSession();
    const { browserContextIds } = await cdp.send("Target.getBrowserContexts");
    for (const browserContextId of browserContextIds) {
      for (const allowWithoutSanitization of [false, true]) {
        await cdp.send("Browser.setPermission", {
          permission: { name: "clipboard-write", allowWithoutSanitization },
          setting: "denied",
          origin: this.basis,
          browserContextId,
        });
      }
    }
    // The override lasts only as long as the session that set it: keep it until the tab closes.
    this.sperre = cdp;
  }

  async schliessen() {
    if (this.eigenerTab) await this.eigenerTab.kontext.close();
    if (this.sperre) await this.sperre.detach();
    this.sperre = null;
    this.eigenerTab = null;
    this.tab = null;
  }

  aufrufe() {
    return this.seite.evaluate(() => window.__bruecke.aufrufe);
  }

  async warteAufAufruf(befehl) {
    await this.seite.waitForFunction((b) => window.__bruecke.offen.some((o) => o.befehl === b), befehl);
  }

  // Settles the oldest pending call of `befehl`; `wie` is "resolve" or "reject".
  async erledigen(befehl, wie, wert) {
    await this.warteAufAufruf(befehl);
    await this.seite.evaluate(
      ([b, w, v]) => {
        const i = window.__bruecke.offen.findIndex((o) => o.befehl === b);
        const [offen] = window.__bruecke.offen.splice(i, 1);
        offen[w](w === "reject" && v && v.__fehlerObjekt ? new Error(v.message) : v);
      },
      [befehl, wie, wert],
    );
  }

  antworten(befehl, wert = null) {
    return this.erledigen(befehl, "resolve", wert);
  }

  ablehnen(befehl, wert) {
    return this.erledigen(befehl, "reject", wert);
  }

  async melden(payload) {
    await this.seite.waitForFunction(() => (window.__bruecke.handler.fortschritt || []).length > 0);
    await this.seite.evaluate((p) => {
      for (const h of window.__bruecke.handler.fortschritt) h({ payload: p });
    }, payload);
  }

  // The one visible view, by id.
  sichtbareAnsicht() {
    return this.seite.evaluate(() =>
      [...document.querySelectorAll("section.ansicht")].filter((s) => !s.hidden).map((s) => s.id),
    );
  }

  async warteAufAnsicht(name) {
    await this.seite.waitForFunction(
      (id) => {
        const alle = [...document.querySelectorAll("section.ansicht")].filter((s) => !s.hidden);
        return alle.length === 1 && alle[0].id === id;
      },
      "ansicht-" + name,
    );
  }

  // Loads the page and answers the first `zustand`; the start view is then on screen.
  async starten(z = zustandMit({}), optionen = {}) {
    await this.oeffnen(optionen);
    await this.antworten("zustand", z);
    await this.warteAufAnsicht("start");
  }
}

function zustandMit(aenderungen) {
  const z = {
    system: "macos",
    minecraft_ordner: "/Users/kim/Library/Application Support/minecraft",
    launcher_gefunden: true,
    profil_dateien: ["/Users/kim/Library/Application Support/minecraft/launcher_profiles.json"],
    installiert: false,
    neoforge_vorhanden: false,
    spielordner: "/Users/kim/Library/Application Support/minecraft/vilm-tronk",
    launcher_laeuft: false,
    speicher: { gesamt_gb: 16, xmx_gb: 6, hinweis: null },
    nachladen_mb: 150,
    version: "1.0.0",
    minecraft_version: "1.21.1",
    neoforge_version: "21.1.226",
  };
  const { speicher, ...rest } = aenderungen;
  return { ...z, ...rest, speicher: { ...z.speicher, ...(speicher || {}) } };
}

function ergebnisMit(hinweis) {
  return {
    spielordner: "/Users/kim/Library/Application Support/minecraft/vilm-tronk",
    profil_dateien: ["/Users/kim/Library/Application Support/minecraft/launcher_profiles.json"],
    java_args: "-Xmx6G -Xms1G -XX:+UseG1GC",
    speicher: { gesamt_gb: 16, xmx_gb: 6, hinweis },
    neoforge_neu: true,
    nachladen_mb: 150,
  };
}

// Longest texts the back end can send: the memory hint for small computers and a catalogue error.
const HINWEIS_A =
  "Dein Computer hat nur 8 GB Arbeitsspeicher. Vilm-Tronk hat viele Mods und kann darauf ruckeln. " +
  "Schließ beim Spielen alle anderen Programme und schalte im Spiel die Shader aus (Taste K).";
const HINWEIS_B =
  "Dein Computer hat 12 GB Arbeitsspeicher. Das reicht – aber schließ beim Spielen am besten andere " +
  "Programme wie den Browser, dann läuft es flüssiger.";
const LANGER_FEHLER = {
  titel: "NeoForge ließ sich nicht einrichten",
  text:
    "Das ist der Teil, der Minecraft für Mods vorbereitet. Bitte prüfe die Internetverbindung und " +
    "versuche es nochmal. Hilft das nicht, bitte „Was genau ist passiert?“ an den Server-Betreiber schicken.",
  technik: Array.from(
    { length: 14 },
    (_, i) =>
      `Zeile ${i + 1}: /Users/kim/Library/Application Support/minecraft/versions/neoforge-21.1.226/` +
      "neoforge-21.1.226.json: unerwartetes Ende der Datei bei Byte 123456789012345678901234567890",
  ).join("\n"),
};

function bildOrdner() {
  const ordner = process.env.VILM_SEITE_BILDER;
  if (!ordner) return null;
  fs.mkdirSync(ordner, { recursive: true });
  return ordner;
}

// One server, one browser and one shared tab per test file.
async function umgebungStarten() {
  const server = await serverStarten();
  const umgebung = {
    browser: await browserStarten(),
    basis: `http://127.0.0.1:${server.address().port}`,
    geteilt: null,
    sitzung: () => new Sitzung(umgebung),
    async beenden() {
      await umgebung.browser.close();
      await new Promise((r) => server.close(r));
    },
  };
  return umgebung;
}

// The hooks every test file shares: one environment for the file, and after each test the session
// it opened with `neu()` closed and its page checked for script errors.
function seitenTests() {
  const datei = {
    umgebung: null,
    sitzung: null,
    neu() {
      datei.sitzung = datei.umgebung.sitzung();
      return datei.sitzung;
    },
  };
  before(async () => {
    datei.umgebung = await umgebungStarten();
  });
  after(async () => {
    await datei.umgebung.beenden();
  });
  afterEach(async () => {
    const s = datei.sitzung;
    if (s) {
      const fehler = s.konsolenfehler;
      await s.schliessen();
      datei.sitzung = null;
      assert.deepEqual(fehler, [], "no script errors on the page");
    }
  });
  return datei;
}

module.exports = {
  BREITE,
  HOEHE,
  CSP,
  umgebungStarten,
  seitenTests,
  zustandMit,
  ergebnisMit,
  HINWEIS_A,
  HINWEIS_B,
  LANGER_FEHLER,
  bildOrdner,
};
