"use strict";
// Loaded after app.js in the real window: puts the page into every view with its longest content,
// measures what the window shows and reports it, then has one real mouse click made on
// „Entfernen“ and reports whether the dialog opened.
// The test's handler answers `zustand` with what `zustand_setzen` gave it last. Everything here
// stays in its own scope: the page's script already holds names such as ANSICHTEN.
(() => {

const HINWEIS_LANG =
  "Dein Computer hat nur 8 GB Arbeitsspeicher. Vilm-Tronk hat viele Mods und kann darauf ruckeln. " +
  "Schließ beim Spielen alle anderen Programme und schalte im Spiel die Shader aus (Taste K).";
const FEHLER_LANG = {
  titel: "Die Profil-Datei des Launchers ist durcheinander",
  text:
    "Das ist der Teil, der Minecraft für Mods vorbereitet. Bitte prüfe die Internetverbindung und " +
    "versuche es nochmal. Hilft das nicht, bitte „Was genau ist passiert?“ an den Server-Betreiber schicken.",
  technik: Array.from(
    { length: 14 },
    (_, i) => `Zeile ${i + 1}: /home/kim/.minecraft/versions/neoforge-21.1.226/neoforge-21.1.226.json: unerwartetes Ende`,
  ).join("\n"),
};
const SCHRITT_LANG = "Lade net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar und viele weitere Bibliotheken";

function zustandMit(aenderungen) {
  return {
    system: "linux",
    minecraft_ordner: "/home/kim/.minecraft",
    launcher_gefunden: true,
    profil_dateien: ["/home/kim/.minecraft/launcher_profiles.json"],
    installiert: false,
    neoforge_vorhanden: false,
    spielordner: "/home/kim/.minecraft/vilm-tronk",
    launcher_laeuft: false,
    speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: null },
    nachladen_mb: 150,
    version: "1.0.0",
    minecraft_version: "1.21.1",
    neoforge_version: "21.1.226",
    ordner_belegt: false,
    ...aenderungen,
  };
}

// Until the condition holds, frame by frame: a state, not a time.
function warte(bedingung) {
  return new Promise((fertig) => {
    const sehen = () => (bedingung() ? fertig() : requestAnimationFrame(sehen));
    sehen();
  });
}

async function ruhig() {
  await document.fonts.ready;
  await warte(() => document.getAnimations().every((a) => a.animationName === "pochen" || a.playState === "finished"));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
}

async function starteMit(z) {
  await window.vilmBruecke.aufruf("zustand_setzen", z);
  await zustandLaden();
}

function fortschrittMit(texte) {
  dialogSchliessen();
  fortschrittZuruecksetzen();
  zeige("fortschritt");
  for (const [schritt, zustand, text, anteil] of texte) schrittSetzen({ schritt, zustand, text, anteil });
}

async function fehlerMitDetails(f) {
  zeigeFehler(f);
  const details = document.querySelector("#ansicht-fehler .technik");
  details.open = true;
  await new Promise((r) => details.addEventListener("toggle", r, { once: true }));
}

const ANSICHTEN = [
  ["start, fresh", () => starteMit(zustandMit({}))],
  [
    "start, all hints",
    () => starteMit(zustandMit({ launcher_gefunden: false, launcher_laeuft: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } })),
  ],
  [
    "start, installed, launcher open, memory hint",
    () => starteMit(zustandMit({ installiert: true, launcher_laeuft: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } })),
  ],
  [
    "start, installed, all hints",
    () =>
      starteMit(
        zustandMit({ installiert: true, launcher_gefunden: false, launcher_laeuft: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } }),
      ),
  ],
  [
    "dialog",
    async () => {
      await starteMit(zustandMit({ installiert: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } }));
      dialogOeffnen();
    },
  ],
  [
    "progress",
    () =>
      fortschrittMit([
        ["java", "fertig", "Java ist bereit (nur für die Einrichtung).", null],
        ["neoforge", "laeuft", SCHRITT_LANG, 0.4],
        ["automodpack", "uebersprungen", "Schon da", null],
      ]),
  ],
  ["progress, long text in every row", () => fortschrittMit(["java", "neoforge", "automodpack", "profil", "fertig"].map((s) => [s, "laeuft", SCHRITT_LANG, 0.5]))],
  [
    "done, memory hint",
    () => {
      const speicher = document.getElementById("fertig-speicher");
      speicher.hidden = false;
      speicher.textContent = HINWEIS_LANG;
      zeige("fertig");
    },
  ],
  ["error", () => zeigeFehler(FEHLER_LANG)],
  ["error, long details open", () => fehlerMitDetails(FEHLER_LANG)],
  ["removed", () => zeige("entfernt")],
  ["no bridge", () => brueckeFehlt()],
  ["start, another window busy", () => starteMit(zustandMit({ ordner_belegt: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } }))],
];

const benennen = (e) => e.id || (typeof e.className === "string" && e.className) || e.tagName;

// What must not be: an element outside the window, a view that scrolls, a button that something
// else lies over (its centre and the middles of its edges must hit the button itself).
function messen() {
  const draussen = [];
  for (const e of document.querySelectorAll("body *")) {
    if (!e.checkVisibility()) continue;
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) draussen.push(benennen(e));
  }
  const dialog = document.getElementById("dialog-entfernen");
  const bereich = dialog.hidden ? document.body : dialog;
  const knoepfe = [...bereich.querySelectorAll("button, summary")].filter((k) => k.checkVisibility());
  const ueberdeckt = [];
  for (const k of knoepfe) {
    const r = k.getBoundingClientRect();
    // The rounded corners belong to the row behind: the middles of the edges, a little inside.
    const d = Math.min(3, r.width / 4, r.height / 4);
    const [mx, my] = [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
    const punkte = [
      [mx, my],
      [mx, r.top + d],
      [mx, r.bottom - d],
      [r.left + d, my],
      [r.right - d, my],
    ];
    for (const [x, y] of punkte) {
      const oben = document.elementFromPoint(x, y);
      if (!oben || !(oben === k || k.contains(oben))) {
        ueberdeckt.push(`${benennen(k)} unter ${oben ? benennen(oben) : "nichts"} bei ${Math.round(x)},${Math.round(y)}`);
        break;
      }
    }
  }
  const ansicht = [...document.querySelectorAll("section.ansicht")].find((a) => !a.hidden);
  const d = document.documentElement;
  return {
    draussen,
    ueberdeckt,
    knoepfe: knoepfe.map(benennen),
    rollt:
      ansicht.scrollHeight > ansicht.clientHeight || d.scrollHeight > innerHeight || d.scrollWidth > innerWidth
        ? [ansicht.scrollHeight, ansicht.clientHeight, d.scrollHeight, d.scrollWidth]
        : false,
  };
}

(async () => {
  window.addEventListener("error", (e) => window.vilmBruecke.aufruf("stand", { ansicht: "Fehler: " + e.message }));
  window.addEventListener("unhandledrejection", (e) => window.vilmBruecke.aufruf("stand", { ansicht: "Fehler: " + e.reason }));
  await window.vilmBruecke.aufruf("stand", { ansicht: "geladen" });
  await warte(() => !document.getElementById("ansicht-start").hidden || !document.getElementById("ansicht-fehler").hidden);
  const ansichten = [];
  for (const [ansicht, hin] of ANSICHTEN) {
    await window.vilmBruecke.aufruf("stand", { ansicht });
    await hin();
    await ruhig();
    ansichten.push({ ansicht, ...messen() });
  }
  await window.vilmBruecke.aufruf("messung", { innen: [innerWidth, innerHeight], ansichten });
  // One real click from the X server on the link the footer once lay over.
  await starteMit(zustandMit({ installiert: true, launcher_laeuft: true, speicher: { gesamt_gb: 8, xmx_gb: 4, hinweis: HINWEIS_LANG } }));
  await ruhig();
  const r = document.getElementById("knopf-entfernen").getBoundingClientRect();
  await window.vilmBruecke.aufruf("klick", { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 });
  await warte(() => !document.getElementById("dialog-entfernen").hidden);
  await window.vilmBruecke.aufruf("bericht", { klick: "Dialog offen" });
})();
})();
