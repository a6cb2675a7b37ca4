"use strict";

// The window shell injects this global before the page script runs:
//   aufruf(befehl, args) -> Promise of the decoded JSON answer, rejected with the decoded value
//   abonniere(ereignis, handler) -> Promise that resolves once subscribed; handler gets {payload}
const BRUECKE = "vilmBruecke";

const ANSICHTEN = ["start", "fortschritt", "fertig", "fehler", "entfernt"];
const SCHRITTE = ["java", "neoforge", "automodpack", "profil", "fertig"];
// NeoForge takes by far the longest, so it moves the bar the most.
const GEWICHT = { java: 0.2, neoforge: 0.5, automodpack: 0.15, profil: 0.1, fertig: 0.05 };
const SCHRITT_ZUSTAENDE = ["laeuft", "fertig", "uebersprungen"];

const TEXT_START_NEU = {
  titel: "Hallo! Los geht’s.",
  text:
    "Mit einem Klick bekommt dein Minecraft Launcher ein neues Profil „Vilm-Tronk“. " +
    "Alles andere lädt das Spiel beim ersten Besuch auf dem Server von selbst.",
};
// Another window (or a dry run) is working on the same Minecraft folder: this one can only wait.
const TEXT_START_BELEGT = {
  titel: "Das andere Fenster ist schon dabei.",
  text:
    "Vilm-Tronk wird gerade in einem anderen Fenster eingerichtet. Warte, bis es dort fertig " +
    "ist. Dieses Fenster kannst du schließen.",
};
const TEXT_START_EINGERICHTET = {
  titel: "Vilm-Tronk ist schon eingerichtet.",
  text:
    "Wähle im Minecraft Launcher das Profil „Vilm-Tronk“ und los geht’s. " +
    "Klappt etwas nicht, hilft meistens „Reparieren“.",
};

// A step's state in words, for those who do not see its mark.
const SCHRITT_WORTE = { laeuft: "läuft", fertig: "fertig", uebersprungen: "übersprungen" };
const SCHRITT_WARTET = "wartet";
// How many announcements the live region keeps; older ones have been read already.
const ANSAGEN_HALTEN = 3;

let zustand = null;
// The kinds of progress text already announced in this run: each is said once.
let angesagt = new Set();
// "installieren", "reparieren", "entfernen" or "oeffnen": what „Nochmal versuchen“ repeats.
let letzteAktion = null;
let stand = {};
// The view the launcher was asked for from, to go back to when a retry opens it.
let oeffnenVon = null;

// Marks the rejection of a call without bridge: the bridge error is already on screen.
class KeineBruecke extends Error {}

function el(id) {
  return document.getElementById(id);
}

function bruecke() {
  const b = window[BRUECKE];
  if (b && typeof b.aufruf === "function" && typeof b.abonniere === "function") {
    return b;
  }
  return null;
}

function istText(x) {
  return typeof x === "string" && x !== "";
}

// The view's main button, which Return presses: its first shown `knopf-haupt` (on the start
// view of an installed server the hidden „Installieren“ comes first), else the first shown
// button of its button row (the removal's end has only „Schließen“).
function hauptKnopf(ansicht) {
  const gezeigt = (k) => !k.hidden;
  return (
    [...ansicht.querySelectorAll(".knopf-haupt")].find(gezeigt) ??
    [...ansicht.querySelectorAll(".knoepfe button")].find(gezeigt) ??
    null
  );
}

// Focus moved by the page itself shows its ring, also when the last input was the mouse (the
// browser's own rule would hide it then).
function fokussieren(e) {
  e.focus();
  if (document.activeElement === e) {
    e.dataset.fokus = "seite";
  }
}

// Says a text through the live region; the same text twice in a row is said again.
function ansagen(text) {
  if (!istText(text)) {
    return;
  }
  const bereich = el("ansage");
  const zeile = document.createElement("p");
  zeile.textContent = text;
  bereich.append(zeile);
  while (bereich.children.length > ANSAGEN_HALTEN) {
    bereich.firstElementChild.remove();
  }
}

function zeige(name) {
  for (const a of ANSICHTEN) {
    el("ansicht-" + a).hidden = a !== name;
  }
  const ansicht = el("ansicht-" + name);
  const haupt = hauptKnopf(ansicht);
  if (haupt) {
    fokussieren(haupt);
  } else {
    // A view without buttons (the progress) takes the focus on its heading, so that the focus
    // does not fall to the page and a screen reader says where it is.
    const titel = ansicht.querySelector('h2[tabindex="-1"]');
    if (titel) {
      titel.focus();
    }
  }
}

function sichtbareAnsicht() {
  return ANSICHTEN.find((a) => !el("ansicht-" + a).hidden) ?? null;
}

function aufruf(befehl, args) {
  const b = bruecke();
  if (!b) {
    brueckeFehlt();
    return Promise.reject(new KeineBruecke("keine Brücke"));
  }
  try {
    return Promise.resolve(b.aufruf(befehl, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

function alsFehler(e) {
  if (e !== null && typeof e === "object" && "titel" in e) {
    return e;
  }
  let technik;
  if (e !== null && e !== undefined && istText(e.message)) {
    technik = e.message;
  } else {
    technik = String(e);
  }
  return { titel: "Da ist etwas schiefgegangen", text: "Bitte nochmal versuchen.", technik };
}

function zeigeFehler(f) {
  el("fehler-titel").textContent = f.titel ?? "";
  el("fehler-text").textContent = f.text ?? "";
  el("fehler-technik").textContent = f.technik ?? "";
  document.querySelector("#ansicht-fehler .technik").open = false;
  zeige("fehler");
  ansagen([f.titel, f.text].filter(istText).join(". "));
}

// A rejection without bridge must not replace the bridge error with a generic one.
function abgelehnt(e) {
  if (e instanceof KeineBruecke) {
    return;
  }
  zeigeFehler(alsFehler(e));
}

function brueckeFehlt() {
  zeigeFehler({
    titel: "Das Fenster ist nicht richtig gestartet",
    text: "Bitte den Installer schließen und neu öffnen.",
    technik:
      "window." +
      BRUECKE +
      " fehlt – die Fenster-Hülle hat ihre Brücke nicht vor dem Seitenskript eingespeist " +
      "(Einstellung „globale Seitenbrücke“ der Anwendung).",
  });
}

async function zustandLaden() {
  let z;
  try {
    z = await aufruf("zustand", {});
  } catch (e) {
    abgelehnt(e);
    return;
  }
  if (z === null || typeof z !== "object") {
    zeigeFehler(alsFehler(new Error("zustand: keine gültige Antwort (" + JSON.stringify(z) + ")")));
    return;
  }
  zustand = z;

  // While another process works on the folder, this window offers nothing but closing: the
  // launcher hints, which lead to „Installieren“, stay away too.
  const belegt = z.ordner_belegt === true;
  el("hinweis-launcher-fehlt").hidden = belegt || z.launcher_gefunden !== false;
  el("hinweis-launcher-laeuft").hidden = belegt || z.launcher_laeuft !== true;

  const speicher = z.speicher || {};
  const hinweis = el("hinweis-speicher");
  hinweis.hidden = !istText(speicher.hinweis);
  hinweis.textContent = istText(speicher.hinweis) ? speicher.hinweis : "";

  const knopfInstallieren = el("knopf-installieren");
  const oeffnen = el("knopf-oeffnen-start");
  // Both directions are set, so a state that changed since the last look never keeps stale texts.
  const texte = belegt ? TEXT_START_BELEGT : z.installiert === true ? TEXT_START_EINGERICHTET : TEXT_START_NEU;
  el("start-titel").textContent = texte.titel;
  el("start-text").textContent = texte.text;
  el("knopf-schliessen-start").hidden = !belegt;
  if (belegt) {
    knopfInstallieren.hidden = true;
    oeffnen.hidden = true;
    oeffnen.classList.replace("knopf-haupt", "knopf-zweit");
    el("wartung").hidden = true;
  } else if (z.installiert === true) {
    knopfInstallieren.hidden = true;
    oeffnen.hidden = false;
    oeffnen.classList.replace("knopf-zweit", "knopf-haupt");
    el("wartung").hidden = false;
  } else {
    knopfInstallieren.hidden = false;
    oeffnen.hidden = true;
    oeffnen.classList.replace("knopf-haupt", "knopf-zweit");
    el("wartung").hidden = true;
  }

  el("nachladen-hinweis").textContent =
    "Beim ersten Beitritt lädt das Spiel noch rund " +
    z.nachladen_mb +
    " MB nach – Mods, Questbuch und Shader – und startet dann einmal neu. Das ist ganz normal.";

  el("fuss").textContent =
    "Installer " +
    z.version +
    " · Minecraft " +
    z.minecraft_version +
    " · NeoForge " +
    z.neoforge_version +
    " · Speicher fürs Spiel: " +
    speicher.xmx_gb +
    " GB von " +
    speicher.gesamt_gb +
    " GB";

  zeige("start");
  if (belegt) {
    ansagen(texte.titel + " " + texte.text);
  }
}

function schrittEintrag(schritt) {
  for (const li of el("schritte").children) {
    if (li.dataset.schritt === schritt) {
      return li;
    }
  }
  return null;
}

function balkenSetzen(prozent) {
  el("balken").style.width = prozent + "%";
  el("balken").parentElement.setAttribute("aria-valuenow", String(prozent));
}

function schrittSetzen(m) {
  if (m === null || typeof m !== "object") {
    return;
  }
  const li = schrittEintrag(m.schritt);
  if (!li) {
    return;
  }

  li.classList.remove(...SCHRITT_ZUSTAENDE);
  if (SCHRITT_ZUSTAENDE.includes(m.zustand)) {
    li.classList.add(m.zustand);
  }
  li.querySelector("small").textContent = typeof m.text === "string" ? m.text : "";
  li.querySelector(".schritt-wort").textContent = SCHRITT_WORTE[m.zustand] ?? SCHRITT_WARTET;
  // A download's line counts up its megabytes: said once, not once per megabyte.
  const art = typeof m.text === "string" ? m.text.replace(/\d+([.,]\d+)?/g, "#") : "";
  if (istText(m.text) && !angesagt.has(art)) {
    angesagt.add(art);
    ansagen(li.querySelector("strong").textContent + ": " + m.text);
  }

  // A step that reports means every earlier one is done, whether it said so or not.
  const i = SCHRITTE.indexOf(m.schritt);
  for (const frueher of SCHRITTE.slice(0, i)) {
    if (!(stand[frueher] >= 1)) {
      stand[frueher] = 1;
    }
  }

  if (m.zustand === "laeuft") {
    if (typeof m.anteil === "number") {
      stand[m.schritt] = m.anteil;
    } else if (!(m.schritt in stand)) {
      stand[m.schritt] = 0;
    }
  } else {
    stand[m.schritt] = 1;
  }

  let gesamt = 0;
  for (const s of SCHRITTE) {
    gesamt += GEWICHT[s] * Math.min(1, stand[s] ?? 0);
  }
  // Halves round upwards; the small epsilon absorbs binary noise such as 22.499999….
  balkenSetzen(Math.floor(gesamt * 100 + 0.5 + 1e-9));
}

function fortschrittZuruecksetzen() {
  for (const s of SCHRITTE) {
    delete stand[s];
    const li = schrittEintrag(s);
    li.classList.remove(...SCHRITT_ZUSTAENDE);
    li.querySelector("small").textContent = "";
    li.querySelector(".schritt-wort").textContent = SCHRITT_WARTET;
  }
  angesagt = new Set();
  balkenSetzen(0);
}

async function installieren(reparieren) {
  letzteAktion = reparieren ? "reparieren" : "installieren";
  fortschrittZuruecksetzen();
  zeige("fortschritt");
  let ergebnis;
  try {
    ergebnis = await aufruf("installieren", { reparieren: reparieren === true });
  } catch (e) {
    abgelehnt(e);
    return;
  }
  const hinweis = ergebnis && ergebnis.speicher ? ergebnis.speicher.hinweis : null;
  const speicher = el("fertig-speicher");
  speicher.hidden = !istText(hinweis);
  speicher.textContent = istText(hinweis) ? hinweis : "";
  zeige("fertig");
  ansagen(el("fertig-titel").textContent);
}

// The button that opened the dialog gets the focus back when it closes.
let dialogOeffner = null;

function dialogOeffnen() {
  // WebKit on macOS does not focus a clicked button; then the opener is the "Entfernen" button.
  const aktiv = document.activeElement;
  dialogOeffner = aktiv && aktiv !== document.body ? aktiv : el("knopf-entfernen");
  el("dialog-entfernen").hidden = false;
  fokussieren(el("knopf-entfernen-nein"));
}

function dialogSchliessen() {
  const dialog = el("dialog-entfernen");
  if (dialog.hidden) {
    return;
  }
  dialog.hidden = true;
  const oeffner = dialogOeffner;
  dialogOeffner = null;
  if (oeffner && typeof oeffner.focus === "function" && oeffner.isConnected) {
    fokussieren(oeffner);
  }
}

// The dialog is modal: Tab and Shift+Tab go round its own buttons only.
function dialogTab(ereignis) {
  const dialog = el("dialog-entfernen");
  const knoepfe = [...dialog.querySelectorAll("button")].filter((k) => !k.hidden && !k.disabled);
  if (knoepfe.length === 0) {
    return;
  }
  const erster = knoepfe[0];
  const letzter = knoepfe[knoepfe.length - 1];
  const drin = dialog.contains(document.activeElement);
  if (ereignis.shiftKey && (!drin || document.activeElement === erster)) {
    ereignis.preventDefault();
    fokussieren(letzter);
  } else if (!ereignis.shiftKey && (!drin || document.activeElement === letzter)) {
    ereignis.preventDefault();
    fokussieren(erster);
  }
}

async function entfernen() {
  dialogSchliessen();
  letzteAktion = "entfernen";
  try {
    await aufruf("entfernen", {});
  } catch (e) {
    abgelehnt(e);
    return;
  }
  zeige("entfernt");
  ansagen(el("entfernt-titel").textContent);
}

async function launcherOeffnen() {
  letzteAktion = "oeffnen";
  const von = sichtbareAnsicht();
  if (von !== "fehler") {
    oeffnenVon = von;
  }
  try {
    await aufruf("launcher_oeffnen", {});
  } catch (e) {
    abgelehnt(e);
    return;
  }
  // A retry that worked leaves „Der Launcher ging nicht auf“ for the view it was asked from.
  if (sichtbareAnsicht() === "fehler" && oeffnenVon) {
    zeige(oeffnenVon);
  }
}

function beenden() {
  // The program ends while answering; only a failed call leaves the page to close itself.
  aufruf("beenden", {}).catch(() => window.close());
}

// A long error must not push the buttons out of the fixed window: the technical block, which
// scrolls anyway, gives up height first.
function technikEinpassen() {
  const technik = el("fehler-technik");
  const ansicht = el("ansicht-fehler");
  technik.style.maxHeight = "";
  if (ansicht.hidden || !technik.parentElement.open) {
    return;
  }
  const zuviel = ansicht.scrollHeight - ansicht.clientHeight;
  if (zuviel > 0) {
    // One pixel more: at a fractional zoom the heights are rounded, and a rest would still scroll.
    technik.style.maxHeight = Math.max(40, technik.getBoundingClientRect().height - zuviel - 1) + "px";
  }
}

function technikAuswaehlen() {
  const bereich = document.createRange();
  bereich.selectNodeContents(el("fehler-technik"));
  const auswahl = window.getSelection();
  auswahl.removeAllRanges();
  auswahl.addRange(bereich);
}

async function kopieren() {
  const text =
    el("fehler-titel").textContent +
    "\n" +
    el("fehler-text").textContent +
    "\n\n" +
    el("fehler-technik").textContent;
  try {
    if (!navigator.clipboard || typeof navigator.clipboard.writeText !== "function") {
      throw new Error("keine Zwischenablage");
    }
    await navigator.clipboard.writeText(text);
  } catch (e) {
    technikAuswaehlen();
    return;
  }
  el("knopf-kopieren").textContent = "Kopiert ✓";
}

function nochmal() {
  if (letzteAktion === "entfernen") {
    entfernen();
  } else if (letzteAktion === "oeffnen") {
    launcherOeffnen();
  } else if (letzteAktion === "installieren" || letzteAktion === "reparieren") {
    installieren(letzteAktion === "reparieren");
  } else {
    zustandLaden();
  }
}

function verdrahten() {
  const klick = (id, tun) => el(id).addEventListener("click", () => tun());
  klick("knopf-installieren", () => installieren(false));
  klick("knopf-reparieren", () => installieren(true));
  klick("knopf-entfernen", dialogOeffnen);
  klick("knopf-entfernen-ja", entfernen);
  klick("knopf-entfernen-nein", dialogSchliessen);
  klick("knopf-oeffnen", launcherOeffnen);
  klick("knopf-oeffnen-start", launcherOeffnen);
  klick("knopf-schliessen", beenden);
  klick("knopf-schliessen-2", beenden);
  klick("knopf-schliessen-start", beenden);
  klick("knopf-zurueck", zustandLaden);
  klick("knopf-nochmal", nochmal);
  klick("knopf-kopieren", kopieren);
  // Fitted as soon as the box opens or closes, before anything is drawn: the toggle event comes
  // only a task later, and a frame may show the buttons pushed out meanwhile.
  new MutationObserver(technikEinpassen).observe(document.querySelector("#ansicht-fehler .technik"), {
    attributes: true,
    attributeFilter: ["open"],
  });
  // The ring the page gave goes with the focus; the browser's own rule takes over again.
  document.addEventListener("focusout", (ereignis) => {
    if (ereignis.target instanceof HTMLElement) {
      delete ereignis.target.dataset.fokus;
    }
  });
  document.addEventListener("keydown", (ereignis) => {
    if (el("dialog-entfernen").hidden) {
      return;
    }
    if (ereignis.key === "Escape") {
      dialogSchliessen();
    } else if (ereignis.key === "Tab") {
      dialogTab(ereignis);
    }
  });
}

async function start() {
  verdrahten();
  const b = bruecke();
  if (!b) {
    brueckeFehlt();
    return;
  }
  try {
    await b.abonniere("fortschritt", (ereignis) => schrittSetzen(ereignis ? ereignis.payload : null));
  } catch (e) {
    abgelehnt(e);
    return;
  }
  await zustandLaden();
}

start();
