"use strict";
// Start view, view flow, retry, dialog, copying and error shapes, driven through the fake bridge.

const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const { seitenTests, zustandMit, ergebnisMit, HINWEIS_A, HINWEIS_B } = require("./umgebung");

const TITEL_NEU = "Hallo! Los geht’s.";
const TEXT_NEU =
  "Mit einem Klick bekommt dein Minecraft Launcher ein neues Profil „Vilm-Tronk“. " +
  "Alles andere lädt das Spiel beim ersten Besuch auf dem Server von selbst.";
const TITEL_EINGERICHTET = "Vilm-Tronk ist schon eingerichtet.";
const TEXT_EINGERICHTET =
  "Wähle im Minecraft Launcher das Profil „Vilm-Tronk“ und los geht’s. " +
  "Klappt etwas nicht, hilft meistens „Reparieren“.";

const FEHLER_LAUNCHER = {
  titel: "Minecraft-Launcher nicht gefunden",
  text:
    "Bitte einmal den Minecraft Launcher starten und dich anmelden. Danach den Launcher schließen " +
    "und hier auf „Nochmal versuchen“ klicken.",
  technik: "kein Benutzerordner",
};
const FEHLER_OEFFNEN = {
  titel: "Der Launcher ging nicht auf",
  text: "Bitte öffne den Minecraft Launcher selbst – das Profil „Vilm-Tronk“ ist schon drin.",
  technik: "Minecraft Launcher nicht gestartet, versucht: gtk-launch minecraft-launcher; minecraft-launcher",
};
const FEHLER_OFFEN = {
  titel: "Der Minecraft Launcher ist noch offen",
  text: "Bitte schließe den Launcher ganz.",
  technik: "Launcher-Prozess läuft",
};

const datei = seitenTests();
let s;

function neu() {
  s = datei.neu();
  return s;
}

// What the start view shows, read from the live page.
function startBild(seite) {
  return seite.evaluate(() => {
    const e = (id) => document.getElementById(id);
    const sichtbar = (id) => e(id).checkVisibility();
    return {
      titel: e("start-titel").textContent,
      text: e("start-text").textContent,
      fehlt: sichtbar("hinweis-launcher-fehlt"),
      laeuft: sichtbar("hinweis-launcher-laeuft"),
      speicher: sichtbar("hinweis-speicher"),
      speicherText: e("hinweis-speicher").textContent,
      installieren: sichtbar("knopf-installieren"),
      oeffnen: sichtbar("knopf-oeffnen-start"),
      oeffnenKlasse: e("knopf-oeffnen-start").className,
      wartung: sichtbar("wartung"),
      nachladen: e("nachladen-hinweis").textContent,
      fuss: e("fuss").textContent,
      fokus: document.activeElement ? document.activeElement.id : "",
    };
  });
}

describe("start view", () => {
  const faelle = [];
  for (const installiert of [false, true]) {
    for (const launcher_gefunden of [true, false]) {
      for (const launcher_laeuft of [false, true]) {
        for (const hinweis of [null, "", HINWEIS_A]) {
          faelle.push({ installiert, launcher_gefunden, launcher_laeuft, hinweis });
        }
      }
    }
  }

  it("shows hints, texts and buttons for every combination of the state", async () => {
    for (const f of faelle) {
      const name = JSON.stringify({ ...f, hinweis: f.hinweis && "Text" });
      neu();
      await s.starten(
        zustandMit({
          installiert: f.installiert,
          launcher_gefunden: f.launcher_gefunden,
          launcher_laeuft: f.launcher_laeuft,
          speicher: { hinweis: f.hinweis, gesamt_gb: 8, xmx_gb: 4 },
          nachladen_mb: 90,
        }),
      );
      const b = await startBild(s.seite);
      assert.equal(b.fehlt, !f.launcher_gefunden, name);
      assert.equal(b.laeuft, f.launcher_laeuft, name);
      assert.equal(b.speicher, f.hinweis === HINWEIS_A, name);
      assert.equal(b.speicherText, f.hinweis === HINWEIS_A ? HINWEIS_A : "", name);
      assert.equal(b.titel, f.installiert ? TITEL_EINGERICHTET : TITEL_NEU, name);
      assert.equal(b.text, f.installiert ? TEXT_EINGERICHTET : TEXT_NEU, name);
      assert.equal(b.installieren, !f.installiert, name);
      assert.equal(b.oeffnen, f.installiert, name);
      assert.equal(b.oeffnenKlasse, f.installiert ? "knopf knopf-haupt" : "knopf knopf-zweit", name);
      assert.equal(b.wartung, f.installiert, name);
      // The first shown main button gets the focus: „Installieren“ is hidden once installed.
      assert.equal(b.fokus, f.installiert ? "knopf-oeffnen-start" : "knopf-installieren", name);
      assert.equal(
        b.nachladen,
        "Beim ersten Beitritt lädt das Spiel noch rund 90 MB nach – Mods, Questbuch und Shader – " +
          "und startet dann einmal neu. Das ist ganz normal.",
      );
      assert.equal(
        b.fuss,
        "Installer 1.0.0 · Minecraft 1.21.1 · NeoForge 21.1.226 · Speicher fürs Spiel: 4 GB von 8 GB",
      );
      assert.deepEqual(await s.aufrufe(), [{ befehl: "zustand", args: {} }], name);
      await s.schliessen();
    }
  });

  it("loads the state again on „Zurück“ and drops the texts of an earlier installed state", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true, launcher_laeuft: true, speicher: { hinweis: HINWEIS_B } }));
    await s.seite.click("#knopf-entfernen");
    await s.seite.click("#knopf-entfernen-ja");
    await s.ablehnen("entfernen", FEHLER_OFFEN);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-zurueck");
    await s.antworten("zustand", zustandMit({ installiert: false }));
    await s.warteAufAnsicht("start");
    const b = await startBild(s.seite);
    assert.equal(b.titel, TITEL_NEU);
    assert.equal(b.text, TEXT_NEU);
    assert.equal(b.oeffnenKlasse, "knopf knopf-zweit");
    assert.equal(b.laeuft, false);
    assert.equal(b.speicher, false);
    assert.equal(b.installieren, true);
    assert.equal(b.wartung, false);
    assert.deepEqual(
      (await s.aufrufe()).map((a) => a.befehl),
      ["zustand", "entfernen", "zustand"],
    );
  });

  // A second window on a folder another process is working on offers closing, nothing else.
  for (const installiert of [false, true]) {
    it(`another process on the folder (installed: ${installiert}): says so and offers only „Schließen“`, async () => {
      neu();
      await s.starten(
          zustandMit({
            installiert,
            ordner_belegt: true,
            launcher_gefunden: false,
            launcher_laeuft: true,
            speicher: {hinweis: HINWEIS_B}
          }),
      );
      const b = await startBild(s.seite);
      assert.equal(b.titel, "Das andere Fenster ist schon dabei.");
      assert.equal(
          b.text,
          "Vilm-Tronk wird gerade in einem anderen Fenster eingerichtet. Warte, bis es dort fertig ist. " +
              "Dieses Fenster kannst du schließen.",
      );
      assert.deepEqual([b.installieren, b.oeffnen, b.wartung, b.fehlt, b.laeuft], [false, false, false, false, false]);
      assert.equal(b.speicher, true, "the memory hint still holds");
      assert.equal(b.fokus, "knopf-schliessen-start");
      assert.ok(await s.seite.isVisible("#knopf-schliessen-start"));
      await s.seite.keyboard.press("Enter");
      assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand", "beenden"]);
    });
  }

  it("once the other process is done, „Zurück“ after an error brings the normal start view back", async () => {
    neu();
    await s.starten(zustandMit({ordner_belegt: true}));
    await s.seite.evaluate(
        () => window.zeigeFehler({titel: "Einen Moment", text: "Die Einrichtung läuft schon.", technik: ""}));
    await s.seite.click("#knopf-zurueck");
    await s.antworten("zustand", zustandMit({ordner_belegt: false}));
    await s.warteAufAnsicht("start");
    const b = await startBild(s.seite);
    assert.equal(b.titel, TITEL_NEU);
    assert.equal(b.installieren, true);
    assert.equal(await s.seite.isVisible("#knopf-schliessen-start"), false);
    assert.equal(b.fokus, "knopf-installieren");
  });
});

describe("view flow", () => {
  // Each action: how to reach it from the start view, the call it makes and its success view.
  const aktionen = [
    {
      name: "Installieren",
      zustand: zustandMit({}),
      ausloesen: async () => s.seite.click("#knopf-installieren"),
      befehl: "installieren",
      args: { reparieren: false },
      waehrend: "fortschritt",
      erfolg: "fertig",
      antwort: ergebnisMit(null),
    },
    {
      name: "Reparieren",
      zustand: zustandMit({ installiert: true }),
      ausloesen: async () => s.seite.click("#knopf-reparieren"),
      befehl: "installieren",
      args: { reparieren: true },
      waehrend: "fortschritt",
      erfolg: "fertig",
      antwort: ergebnisMit(HINWEIS_B),
    },
    {
      name: "Entfernen",
      zustand: zustandMit({ installiert: true }),
      ausloesen: async () => {
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-ja");
      },
      befehl: "entfernen",
      args: {},
      waehrend: "start",
      erfolg: "entfernt",
      antwort: null,
    },
  ];

  for (const a of aktionen) {
    it(`${a.name}: success`, async () => {
      neu();
      await s.starten(a.zustand);
      await a.ausloesen();
      await s.warteAufAufruf(a.befehl);
      assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-" + a.waehrend]);
      assert.equal(await s.seite.isHidden("#dialog-entfernen"), true);
      await s.antworten(a.befehl, a.antwort);
      await s.warteAufAnsicht(a.erfolg);
      assert.deepEqual((await s.aufrufe()).slice(1), [{ befehl: a.befehl, args: a.args }]);
      if (a.erfolg === "fertig") {
        const hinweis = a.antwort.speicher.hinweis;
        assert.equal(await s.seite.isVisible("#fertig-speicher"), hinweis !== null);
        assert.equal(await s.seite.textContent("#fertig-speicher"), hinweis || "");
        assert.equal(await s.seite.evaluate(() => document.activeElement.id), "knopf-oeffnen");
      }
    });

    it(`${a.name}: failure shows the back end's error unchanged`, async () => {
      neu();
      await s.starten(a.zustand);
      await a.ausloesen();
      await s.ablehnen(a.befehl, FEHLER_OFFEN);
      await s.warteAufAnsicht("fehler");
      assert.equal(await s.seite.textContent("#fehler-titel"), FEHLER_OFFEN.titel);
      assert.equal(await s.seite.textContent("#fehler-text"), FEHLER_OFFEN.text);
      assert.equal(await s.seite.textContent("#fehler-technik"), FEHLER_OFFEN.technik);
      assert.equal(await s.seite.evaluate(() => document.querySelector(".technik").open), false);
      assert.equal(await s.seite.evaluate(() => document.activeElement.id), "knopf-nochmal");
    });
  }

  it("a rejected first `zustand` shows the error view", async () => {
    neu();
    await s.oeffnen();
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    assert.equal(await s.seite.textContent("#fehler-titel"), FEHLER_LAUNCHER.titel);
  });

  it("„Zurück“ after an error whose reload fails again stays on the error view", async () => {
    neu();
    await s.oeffnen();
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-zurueck");
    await s.ablehnen("zustand", "Befehl zustand: keine Antwort");
    await s.warteAufAnsicht("fehler");
    await s.seite.waitForFunction(
      () => document.getElementById("fehler-technik").textContent === "Befehl zustand: keine Antwort",
    );
    assert.equal(await s.seite.textContent("#fehler-titel"), "Da ist etwas schiefgegangen");
  });

  it("the dialog stays over the start view until the removal answers", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-entfernen");
    assert.equal(await s.seite.isVisible("#dialog-entfernen"), true);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-start"]);
    assert.equal(await s.seite.evaluate(() => document.activeElement.id), "knopf-entfernen-nein");
    await s.seite.click("#knopf-entfernen-nein");
    assert.equal(await s.seite.isHidden("#dialog-entfernen"), true);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-start"]);
    assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand"]);
  });

  for (const [ansicht, knopf, hinweg] of [
    ["fertig", "#knopf-schliessen", "installieren"],
    ["entfernt", "#knopf-schliessen-2", "entfernen"],
  ]) {
    it(`„Schließen“ on ${ansicht} calls \`beenden\`; when that fails the page closes its window`, async () => {
      neu();
      await s.starten(zustandMit({ installiert: true }));
      if (hinweg === "installieren") {
        await s.seite.click("#knopf-reparieren");
      } else {
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-ja");
      }
      await s.antworten(hinweg, hinweg === "installieren" ? ergebnisMit(null) : null);
      await s.warteAufAnsicht(ansicht);
      await s.seite.click(knopf);
      await s.warteAufAufruf("beenden");
      assert.equal(await s.seite.evaluate(() => window.__bruecke.geschlossen), 0);
      await s.ablehnen("beenden", "Anwendung nicht erreichbar");
      await s.seite.waitForFunction(() => window.__bruecke.geschlossen === 1);
      assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-" + ansicht]);
    });
  }

  it("opening the launcher changes nothing on success and shows its error on failure", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-oeffnen-start");
    await s.antworten("launcher_oeffnen", null);
    await s.seite.waitForFunction(() => window.__bruecke.offen.length === 0);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-start"]);
    await s.seite.click("#knopf-oeffnen-start");
    await s.ablehnen("launcher_oeffnen", {
      titel: "Der Launcher ging nicht auf",
      text: "Bitte öffne den Minecraft Launcher selbst – das Profil „Vilm-Tronk“ ist schon drin.",
      technik: "open -b com.mojang.minecraftlauncher: Exit 1",
    });
    await s.warteAufAnsicht("fehler");
    assert.equal(await s.seite.textContent("#fehler-titel"), "Der Launcher ging nicht auf");
    assert.deepEqual(
      (await s.aufrufe()).map((a) => a.befehl),
      ["zustand", "launcher_oeffnen", "launcher_oeffnen"],
    );
  });

  it("the finished view's button opens the launcher", async () => {
    neu();
    await s.starten();
    await s.seite.click("#knopf-installieren");
    await s.antworten("installieren", ergebnisMit(null));
    await s.warteAufAnsicht("fertig");
    await s.seite.click("#knopf-oeffnen");
    await s.antworten("launcher_oeffnen", null);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-fertig"]);
  });
});

describe("Nochmal versuchen", () => {
  const faelle = [
    {
      name: "after a failed install it installs again",
      zustand: zustandMit({}),
      ausloesen: () => s.seite.click("#knopf-installieren"),
      befehl: "installieren",
      wieder: { befehl: "installieren", args: { reparieren: false } },
      danach: "fortschritt",
    },
    {
      name: "after a failed repair it repairs again",
      zustand: zustandMit({ installiert: true }),
      ausloesen: () => s.seite.click("#knopf-reparieren"),
      befehl: "installieren",
      wieder: { befehl: "installieren", args: { reparieren: true } },
      danach: "fortschritt",
    },
    {
      name: "after a failed removal it removes again at once, without the dialog",
      zustand: zustandMit({ installiert: true }),
      ausloesen: async () => {
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-ja");
      },
      befehl: "entfernen",
      wieder: { befehl: "entfernen", args: {} },
      danach: "fehler",
    },
    {
      name: "after a failed open on the start view it opens the launcher again and goes back",
      zustand: zustandMit({ installiert: true }),
      ausloesen: () => s.seite.click("#knopf-oeffnen-start"),
      befehl: "launcher_oeffnen",
      wieder: { befehl: "launcher_oeffnen", args: {} },
      danach: "fehler",
      ende: "start",
    },
    {
      name: "after a failed open on the finished view it opens the launcher again and goes back",
      zustand: zustandMit({}),
      ausloesen: async () => {
        await s.seite.click("#knopf-installieren");
        await s.antworten("installieren", ergebnisMit(null));
        await s.warteAufAnsicht("fertig");
        await s.seite.click("#knopf-oeffnen");
      },
      befehl: "launcher_oeffnen",
      wieder: { befehl: "launcher_oeffnen", args: {} },
      danach: "fehler",
      ende: "fertig",
    },
  ];

  for (const f of faelle) {
    it(f.name, async () => {
      neu();
      await s.starten(f.zustand);
      await f.ausloesen();
      await s.ablehnen(f.befehl, FEHLER_OFFEN);
      await s.warteAufAnsicht("fehler");
      await s.seite.click("#knopf-nochmal");
      await s.warteAufAufruf(f.wieder.befehl);
      assert.deepEqual((await s.aufrufe()).at(-1), f.wieder);
      assert.equal(await s.seite.isHidden("#dialog-entfernen"), true);
      assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-" + f.danach]);
      await s.antworten(f.wieder.befehl, f.befehl === "installieren" ? ergebnisMit(null) : null);
      await s.warteAufAnsicht(f.ende ?? (f.befehl === "installieren" ? "fertig" : "entfernt"));
      // Exactly one repeat, and no install run behind an open.
      assert.equal((await s.aufrufe()).filter((a) => a.befehl === f.befehl).length, 2);
    });
  }

  it("an open that fails again stays on the error view and can be retried once more", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-oeffnen-start");
    for (let i = 0; i < 2; i++) {
      await s.ablehnen("launcher_oeffnen", FEHLER_OEFFNEN);
      await s.warteAufAnsicht("fehler");
      await s.seite.click("#knopf-nochmal");
    }
    await s.antworten("launcher_oeffnen", null);
    await s.warteAufAnsicht("start");
    assert.deepEqual(
      (await s.aufrufe()).map((a) => a.befehl),
      ["zustand", "launcher_oeffnen", "launcher_oeffnen", "launcher_oeffnen"],
    );
  });

  it("after a failed open and a failed install, the install is the one repeated", async () => {
    neu();
    await s.starten(zustandMit({}));
    await s.seite.click("#knopf-installieren");
    await s.antworten("installieren", ergebnisMit(null));
    await s.warteAufAnsicht("fertig");
    await s.seite.click("#knopf-oeffnen");
    await s.ablehnen("launcher_oeffnen", FEHLER_OEFFNEN);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-zurueck");
    await s.antworten("zustand", zustandMit({}));
    await s.warteAufAnsicht("start");
    await s.seite.click("#knopf-installieren");
    await s.ablehnen("installieren", FEHLER_OFFEN);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-nochmal");
    await s.warteAufAufruf("installieren");
    assert.deepEqual((await s.aufrufe()).at(-1), { befehl: "installieren", args: { reparieren: false } });
  });

  it("after a failed first `zustand` it loads the state again", async () => {
    neu();
    await s.oeffnen();
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-nochmal");
    await s.antworten("zustand", zustandMit({}));
    await s.warteAufAnsicht("start");
    assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand", "zustand"]);
  });

  it("after a failed repair and a good reload, the earlier action is still the one repeated", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-reparieren");
    await s.ablehnen("installieren", FEHLER_OFFEN);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("#knopf-zurueck");
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    await s.seite.waitForFunction(() => document.getElementById("fehler-technik").textContent === "kein Benutzerordner");
    await s.seite.click("#knopf-nochmal");
    await s.warteAufAufruf("installieren");
    assert.deepEqual((await s.aufrufe()).at(-1), { befehl: "installieren", args: { reparieren: true } });
  });
});

describe("Escape", () => {
  it("closes the dialog and does nothing else", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-entfernen");
    await s.seite.keyboard.press("Escape");
    assert.equal(await s.seite.isHidden("#dialog-entfernen"), true);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-start"]);
    // A second Escape, without dialog, changes nothing either.
    await s.seite.keyboard.press("Escape");
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-start"]);
    assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand"]);
  });

  it("leaves the error view and its open details box alone", async () => {
    neu();
    await s.oeffnen();
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("summary");
    await s.seite.keyboard.press("Escape");
    assert.equal(await s.seite.evaluate(() => document.querySelector(".technik").open), true);
    assert.deepEqual(await s.sichtbareAnsicht(), ["ansicht-fehler"]);
    assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand"]);
  });
});

describe("the removal dialog and the keyboard", () => {
  const aktiv = () => s.seite.evaluate(() => document.activeElement.id);

  const schliessen = [
    ["Escape", () => s.seite.keyboard.press("Escape")],
    ["a click on „Abbrechen“", () => s.seite.click("#knopf-entfernen-nein")],
    ["Return on „Abbrechen“", () => s.seite.keyboard.press("Enter")],
    ["„Ja, entfernen“", () => s.seite.click("#knopf-entfernen-ja")],
  ];
  for (const [wie, tun] of schliessen) {
    it(`after ${wie} the focus is back on „Entfernen“`, async () => {
      neu();
      await s.starten(zustandMit({ installiert: true }));
      await s.seite.focus("#knopf-entfernen");
      await s.seite.keyboard.press("Enter");
      assert.equal(await s.seite.isVisible("#dialog-entfernen"), true);
      assert.equal(await aktiv(), "knopf-entfernen-nein");
      await tun();
      assert.equal(await s.seite.isHidden("#dialog-entfernen"), true);
      assert.equal(await aktiv(), "knopf-entfernen");
    });
  }

  it("Tab and Shift+Tab stay on the dialog's two buttons", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.click("#knopf-entfernen");
    assert.equal(
      await s.seite.getAttribute("#dialog-entfernen .dialog", "aria-modal"),
      "true",
    );
    const gesehen = [];
    for (const taste of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await s.seite.keyboard.press(taste);
      gesehen.push(await aktiv());
    }
    assert.deepEqual(gesehen, [
      "knopf-entfernen-ja",
      "knopf-entfernen-nein",
      "knopf-entfernen-ja",
      "knopf-entfernen-nein",
      "knopf-entfernen-ja",
      "knopf-entfernen-nein",
    ]);
    // Focus lost to the page behind (a click on the shade) comes back in with the next Tab.
    await s.seite.mouse.click(5, 5);
    await s.seite.keyboard.press("Tab");
    assert.equal(await aktiv(), "knopf-entfernen-ja");
    await s.seite.mouse.click(5, 5);
    await s.seite.keyboard.press("Shift+Tab");
    assert.equal(await aktiv(), "knopf-entfernen-nein");
    assert.deepEqual((await s.aufrufe()).map((a) => a.befehl), ["zustand"]);
  });

  it("without the dialog Tab walks the page as usual", async () => {
    neu();
    await s.starten(zustandMit({ installiert: true }));
    await s.seite.focus("#knopf-reparieren");
    await s.seite.keyboard.press("Tab");
    assert.equal(await aktiv(), "knopf-entfernen");
  });
});

describe("Return on each view", () => {
  // Every view that has buttons focuses its main one, so Return does the view's main action.
  const faelle = [
    {
      name: "start, not installed: „Installieren“",
      hin: () => s.starten(zustandMit({})),
      knopf: "knopf-installieren",
      aufruf: { befehl: "installieren", args: { reparieren: false } },
    },
    {
      name: "start, installed: „Minecraft Launcher öffnen“",
      hin: () => s.starten(zustandMit({ installiert: true })),
      knopf: "knopf-oeffnen-start",
      aufruf: { befehl: "launcher_oeffnen", args: {} },
    },
    {
      name: "start, installed after a reload that was not: „Minecraft Launcher öffnen“",
      hin: async () => {
        await s.starten(zustandMit({}));
        await s.seite.click("#knopf-installieren");
        await s.ablehnen("installieren", FEHLER_OFFEN);
        await s.warteAufAnsicht("fehler");
        await s.seite.click("#knopf-zurueck");
        await s.antworten("zustand", zustandMit({ installiert: true }));
        await s.warteAufAnsicht("start");
      },
      knopf: "knopf-oeffnen-start",
      aufruf: { befehl: "launcher_oeffnen", args: {} },
    },
    {
      name: "finished: „Minecraft Launcher öffnen“",
      hin: async () => {
        await s.starten(zustandMit({}));
        await s.seite.click("#knopf-installieren");
        await s.antworten("installieren", ergebnisMit(null));
        await s.warteAufAnsicht("fertig");
      },
      knopf: "knopf-oeffnen",
      aufruf: { befehl: "launcher_oeffnen", args: {} },
    },
    {
      name: "error: „Nochmal versuchen“",
      hin: async () => {
        await s.starten(zustandMit({ installiert: true }));
        await s.seite.click("#knopf-reparieren");
        await s.ablehnen("installieren", FEHLER_OFFEN);
        await s.warteAufAnsicht("fehler");
      },
      knopf: "knopf-nochmal",
      aufruf: { befehl: "installieren", args: { reparieren: true } },
    },
    {
      name: "removed: „Schließen“",
      hin: async () => {
        await s.starten(zustandMit({ installiert: true }));
        await s.seite.click("#knopf-entfernen");
        await s.seite.click("#knopf-entfernen-ja");
        await s.antworten("entfernen", null);
        await s.warteAufAnsicht("entfernt");
      },
      knopf: "knopf-schliessen-2",
      aufruf: { befehl: "beenden", args: {} },
    },
  ];

  for (const f of faelle) {
    it(f.name, async () => {
      neu();
      await f.hin();
      assert.equal(await s.seite.evaluate(() => document.activeElement.id), f.knopf);
      const vorher = (await s.aufrufe()).length;
      await s.seite.keyboard.press("Enter");
      await s.warteAufAufruf(f.aufruf.befehl);
      assert.deepEqual((await s.aufrufe()).slice(vorher), [f.aufruf]);
    });
  }
});

describe("copying the error", () => {
  async function fehlerMitDetails(optionen) {
    neu();
    await s.oeffnen(optionen);
    await s.ablehnen("zustand", FEHLER_LAUNCHER);
    await s.warteAufAnsicht("fehler");
    await s.seite.click("summary");
  }

  it("writes title, text and details to the clipboard and keeps „Kopiert ✓“ for later errors", async () => {
    await fehlerMitDetails({ rechte: ["clipboard-read", "clipboard-write"] });
    await s.seite.click("#knopf-kopieren");
    await s.seite.waitForFunction(() => document.getElementById("knopf-kopieren").textContent === "Kopiert ✓");
    assert.equal(
      await s.seite.evaluate(() => navigator.clipboard.readText()),
      `${FEHLER_LAUNCHER.titel}\n${FEHLER_LAUNCHER.text}\n\n${FEHLER_LAUNCHER.technik}`,
    );
    await s.seite.click("#knopf-zurueck");
    await s.ablehnen("zustand", FEHLER_OFFEN);
    await s.seite.waitForFunction(() => document.getElementById("fehler-technik").textContent === "Launcher-Prozess läuft");
    assert.equal(await s.seite.evaluate(() => document.querySelector(".technik").open), false);
    assert.equal(await s.seite.textContent("#knopf-kopieren"), "Kopiert ✓");
  });

  it("without clipboard access selects the technical text instead", async () => {
    await fehlerMitDetails({ zwischenablage: "gesperrt" });
    await s.seite.click("#knopf-kopieren");
    await s.seite.waitForFunction(() => String(window.getSelection()) !== "");
    assert.equal(await s.seite.evaluate(() => String(window.getSelection())), FEHLER_LAUNCHER.technik);
    assert.equal(await s.seite.textContent("#knopf-kopieren"), "Kopieren");
  });
});

describe("rejections that are not a Fehler", () => {
  const faelle = [
    ["a plain string", "Befehl unbekannt: zustant", "Befehl unbekannt: zustant"],
    ["an Error with a message", { __fehlerObjekt: true, message: "Brücke getrennt" }, "Brücke getrennt"],
    ["an Error without message", { __fehlerObjekt: true, message: "" }, "Error"],
    ["null", null, "null"],
    ["a number", 42, "42"],
    ["an object without titel", { grund: "x" }, "[object Object]"],
  ];
  for (const [name, wert, technik] of faelle) {
    it(`${name} becomes „Da ist etwas schiefgegangen“`, async () => {
      neu();
      await s.starten();
      await s.seite.click("#knopf-installieren");
      await s.ablehnen("installieren", wert);
      await s.warteAufAnsicht("fehler");
      assert.equal(await s.seite.textContent("#fehler-titel"), "Da ist etwas schiefgegangen");
      assert.equal(await s.seite.textContent("#fehler-text"), "Bitte nochmal versuchen.");
      assert.equal(await s.seite.textContent("#fehler-technik"), technik);
    });
  }

  it("a Fehler with an empty technik shows an empty details block", async () => {
    neu();
    await s.starten();
    await s.seite.click("#knopf-installieren");
    await s.ablehnen("installieren", { titel: "Einen Moment", text: "Die Einrichtung läuft schon." });
    await s.warteAufAnsicht("fehler");
    assert.equal(await s.seite.textContent("#fehler-titel"), "Einen Moment");
    assert.equal(await s.seite.textContent("#fehler-technik"), "");
  });
});

describe("missing bridge", () => {
  async function pruefeBrueckenfehler() {
    await s.warteAufAnsicht("fehler");
    assert.equal(await s.seite.textContent("#fehler-titel"), "Das Fenster ist nicht richtig gestartet");
    assert.equal(await s.seite.textContent("#fehler-text"), "Bitte den Installer schließen und neu öffnen.");
    const technik = await s.seite.textContent("#fehler-technik");
    assert.match(technik, /window\.vilmBruecke/);
    assert.match(technik, /globale Seitenbrücke/);
  }

  it("shows the window error and calls nothing", async () => {
    neu();
    await s.oeffnen({ bruecke: "aus" });
    await pruefeBrueckenfehler();
    assert.equal(await s.seite.isHidden("#ansicht-start"), true);
  });

  it("an object without the call functions counts as missing", async () => {
    neu();
    await s.oeffnen({ bruecke: "kaputt" });
    await pruefeBrueckenfehler();
  });

  it("„Nochmal versuchen“ and „Zurück“ keep the window error", async () => {
    neu();
    await s.oeffnen({ bruecke: "aus" });
    await pruefeBrueckenfehler();
    await s.seite.click("#knopf-nochmal");
    await pruefeBrueckenfehler();
    await s.seite.click("#knopf-zurueck");
    await pruefeBrueckenfehler();
  });
});
